% palette_to_rgb and unitFill inside Octave.

%!function rgb = lookup(X, cmap)
%!  % The image through a look-up table, written independently of the gateway.
%!  lut = cmap;
%!  lut(isnan(lut) | lut < 0) = 0;
%!  lut(lut > 1) = 1;
%!  lut = uint8(fix(lut * 255 + 0.5));
%!  P = rows(cmap);
%!  if isa(X, 'double')
%!    k = floor(X + 0.5);
%!    k(isnan(X) | X < 1) = 1;
%!    k(X > P) = P;
%!  else
%!    k = min(double(X) + 1, P);
%!  end
%!  rgb = reshape(lut(k, :), [size(X) 3]);
%!endfunction

%!test
%! rand('seed', 4);
%! for P = [1 3 256 300]
%!   cmap = rand(P, 3) * 1.4 - 0.2;
%!   cmap(1, 1) = NaN;
%!   X = (rand(37, 23) * (P + 3)) - 1;
%!   X(1:3:end) = round(X(1:3:end)) + 0.5;
%!   X(2) = NaN; X(3) = Inf; X(4) = -Inf;
%!   rgb = palette_to_rgb(X, cmap);
%!   assert(class(rgb), 'uint8');
%!   assert(size(rgb), [37 23 3]);
%!   assert(rgb, lookup(X, cmap));
%!   X8 = uint8(rand(40, 9) * 255);
%!   assert(palette_to_rgb(X8, cmap), lookup(X8, cmap));
%!   X16 = uint16(rand(9, 40) * 700);
%!   assert(palette_to_rgb(X16, cmap), lookup(X16, cmap));
%! end

%!test
%! % Worked cases: rounding of indices and intensities, one-row map, empty image.
%! cmap = [0 0.5 1; 1.2 -0.1 NaN; 0.2 0.4 0.6];
%! assert(squeeze(palette_to_rgb([2.5 2.4 0 -1 NaN 9], cmap)), ...
%!        uint8([51 102 153; 255 0 0; 0 128 255; 0 128 255; 0 128 255; 51 102 153]));
%! assert(squeeze(palette_to_rgb(uint8([0 255]), [cmap; 0 0 0])), uint8([0 128 255; 0 0 0]));
%! assert(palette_to_rgb(magic(4), [1 0 0.5]), repmat(reshape(uint8([255 0 128]), 1, 1, 3), 4, 4));
%! e = palette_to_rgb(zeros(0, 5), cmap);
%! assert(class(e), 'uint8'); assert(size(e), [0 5 3]);
%! assert(size(palette_to_rgb(uint16(zeros(3, 0)), cmap)), [3 0 3]);

%!test
%! % The eight checks in order, with identifiers and messages.
%! X = magic(3); cmap = gray(4);
%! id = @(s) ['Visuals:palette_to_rgb:' s];
%! assert(errmsg('palette_to_rgb(X)'), {'PALETTE_TO_RGB expected two input arguments.', id('wrongNumInputs')});
%! assert(errmsg('palette_to_rgb(X, cmap, 1)'), {'PALETTE_TO_RGB expected two input arguments.', id('wrongNumInputs')});
%! assert(errmsg('palette_to_rgb(single(X), zeros(0, 3))'), {'X must be uint8, uint16, or double.', id('invalidInputType')});
%! assert(errmsg('palette_to_rgb(X > 2, cmap)'), {'X must be uint8, uint16, or double.', id('invalidInputType')});
%! assert(errmsg('palette_to_rgb(int16(X), cmap)'), {'X must be uint8, uint16, or double.', id('invalidInputType')});
%! assert(errmsg('palette_to_rgb(ones(2, 2, 2), ones(2, 4))'), {'X must be two-dimensional.', id('inputNot2D')});
%! assert(errmsg('palette_to_rgb(sparse(X), ones(2, 4))'), {'X must not be sparse.', id('sparseInput')});
%! assert(errmsg('palette_to_rgb(X, ones(2, 4))'), {'CMAP must be a P-by-3 matrix.', id('invalidMapSize')});
%! assert(errmsg('palette_to_rgb(X, ones(2, 3, 2))'), {'CMAP must be a P-by-3 matrix.', id('invalidMapSize')});
%! assert(errmsg('palette_to_rgb(X, single(cmap))'), {'CMAP must be double.', id('invalidMapType')});
%! assert(errmsg('palette_to_rgb(X, sparse(cmap))'), {'CMAP must not be sparse.', id('sparseMap')});
%! assert(errmsg('palette_to_rgb(X, zeros(0, 3))'), {'CMAP must have at least one row.', id('emptyMap')});
%! assert(help('palette_to_rgb')(1) != 0);

%!test
%! % unitFill calls the host's ones once per output with the same inputs; a
%! % counting ones on the path shows the calls.
%! dir = tempname(); mkdir(dir);
%! fid = fopen(fullfile(dir, 'ones.m'), 'w');
%! fprintf(fid, 'function varargout = ones(varargin)\n  global unitFillOnesCalls\n  unitFillOnesCalls{end+1} = varargin;\n  varargout{1} = builtin(''ones'', varargin{:});\nend\n');
%! fclose(fid);
%! state = warning('off', 'Octave:shadowed-function');
%! addpath(dir);
%! global unitFillOnesCalls
%! unitFillOnesCalls = {};
%! unwind_protect
%!   [a, b, c] = unitFill(2, 3, 'int16');
%!   calls = unitFillOnesCalls;
%!   unitFill(4);
%!   callsAfterNone = numel(unitFillOnesCalls);
%! unwind_protect_cleanup
%!   clear -global unitFillOnesCalls;
%!   rmpath(dir); warning(state); confirm_recursive_rmdir(false, 'local'); rmdir(dir, 's');
%! end_unwind_protect
%! assert(numel(calls), 3);
%! assert(calls, repmat({{2, 3, 'int16'}}, 1, 3));
%! assert(callsAfterNone, 3);
%! assert({a, b, c}, repmat({ones(2, 3, 'int16')}, 1, 3));

%!test
%! assert(unitFill(), 1);
%! assert(unitFill([2 3 4]), ones([2 3 4]));
%! x = unitFill(2, 'uint8');
%! assert(class(x), 'uint8');
%! % The host's own errors reach the caller unchanged.
%! try
%!   ones(2, 'nosuch');
%! catch expected
%! end
%! try
%!   y = unitFill(2, 'nosuch');
%!   error('no error');
%! catch err
%! end
%! assert({err.message, err.identifier}, {expected.message, expected.identifier});
%! assert(help('unitFill')(1) != 0);

%!test
%! % Sparse, complex, integer and logical arguments: a complex X or CMAP is read by its real part.
%! v = @(word) ['Visuals:palette_to_rgb:' word];
%! class_outcomes('palette_to_rgb', {[1 2; 0 9], [0 1 0.5; 0.25 1 0]}, ...
%!                {{v('sparseInput'), 'ok', v('invalidInputType'), v('invalidInputType')}, ...
%!                 {v('sparseMap'), 'ok', v('invalidMapType'), v('invalidMapType')}});
