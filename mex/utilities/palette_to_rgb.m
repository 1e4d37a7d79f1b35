% palette_to_rgb  Indexed image and colour map to an 8-bit RGB image.
%
%   RGB = palette_to_rgb(X, CMAP)
%
%   X     M x N full index image: double indices are 1-based (NaN or below 1
%         select colour 1, above P colour P, otherwise floor(x + 0.5));
%         uint8 and uint16 indices are 0-based (P or more select colour P).
%   CMAP  P x 3 full double colour map (red, green, blue in 0..1).
%
%   RGB   M x N x 3 uint8: each intensity v becomes 0 for NaN or v < 0, 255
%         for v > 1, otherwise fix(255*v + 0.5).
%
%   Errors, checked in this order (identifier Visuals:palette_to_rgb:...):
%   wrongNumInputs, invalidInputType, inputNot2D, sparseInput,
%   invalidMapSize, invalidMapType, sparseMap, emptyMap; then
%   palette_to_rgb:tooLarge (2^31/3 or more pixels).  A logical, single or
%   other integer X is invalidInputType, such a CMAP invalidMapType; a
%   complex X or CMAP is read by its real part.
%
%   Example:
%     rgb = palette_to_rgb([1 2; 2 1], [1 0 0; 0 0.5 1]);
%     squeeze(rgb(1, 2, :))'
%   gives [0 128 255] (colour 2: 0.5 becomes fix(255*0.5 + 0.5) = 128).
%
%   See also imwrite.

%!test
%! rgb = palette_to_rgb ([1 2; 2 1], [1 0 0; 0 0.5 1]);
%! assert (class (rgb), "uint8");
%! assert (size (rgb), [2 2 3]);
%! assert (squeeze (rgb(1, 2, :))', uint8 ([0 128 255]));
%! assert (squeeze (rgb(1, 1, :))', uint8 ([255 0 0]));
%!test
%! ## Rounding and clamping of indices and intensities, against Octave.
%! map = [0 0.2 1; 0.5 1.5 -1; 0.999 NaN 0.001];
%! X = [0 1 1.5 2.4 2.5 7 NaN -Inf];
%! k = min (max (floor (X + 0.5), 1), 3);  k(isnan (X)) = 1;
%! v = map(k, :);  v(isnan (v) | v < 0) = 0;  v(v > 1) = 1;
%! ref = uint8 (fix (255 * reshape (v, [1 8 3]) + 0.5));
%! assert (palette_to_rgb (X, map), ref);
%! assert (palette_to_rgb (uint8 ([0 1 2 200]), map), ref(:, [2 4 5 6], :));
%!error <CMAP must be a P-by-3 matrix> palette_to_rgb (1, [1 0])

%!demo
%! ## A 4 x 6 index image painted with a three-colour map.
%! X = [1 1 2 2 3 3; 1 2 2 3 3 1; 2 2 3 3 1 1; 2 3 3 1 1 2];
%! rgb = palette_to_rgb (X, [1 1 1; 0.1 0.35 0.8; 0.9 0.4 0.1]);
%! size (rgb), red = rgb(:, :, 1)

% Reference (doc/reference.md is made from this block and the help text above)
%
% `RGB = palette_to_rgb(X, CMAP)`
%
% - `X`: M x N full index image of class double (1-based), uint8 or uint16
%   (0-based). Only the real part of a complex X is read.
% - `CMAP`: P x 3 full double colour map (red, green, blue).
% - `RGB`: M x N x 3 uint8; plane 1 red, 2 green, 3 blue, each in X's
%   column-major order.
% - Intensities: NaN or below 0 give 0, above 1 give 255, otherwise
%   fix(255*v + 0.5) (0 -> 0, 0.5 -> 128, 1 -> 255).
% - Double indices: NaN or below 1 select colour 1, above P colour P, otherwise
%   floor(x + 0.5) (2.5 -> 3, 2.4 -> 2; -Inf -> 1, Inf -> P).
% - uint8/uint16 indices: x below P selects colour x+1, P or more the last colour.
% - An empty X gives an empty M x N x 3 uint8; a one-row map paints every pixel.
% - The three channel tables are held in mxMalloc scratch and freed before return.
% - The number of outputs is not checked (a second requested output gives the
%   host's "element number 2 undefined in return list").
% - Errors, checked in this order (mexErrMsgIdAndTxt):
%
%   | Condition | Identifier | Message |
%   |---|---|---|
%   | inputs not 2 | Visuals:palette_to_rgb:wrongNumInputs | PALETTE_TO_RGB expected two input arguments. |
%   | X not double/uint8/uint16 | Visuals:palette_to_rgb:invalidInputType | X must be uint8, uint16, or double. |
%   | X not 2-D | Visuals:palette_to_rgb:inputNot2D | X must be two-dimensional. |
%   | X sparse | Visuals:palette_to_rgb:sparseInput | X must not be sparse. |
%   | CMAP not 2-D or not 3 columns | Visuals:palette_to_rgb:invalidMapSize | CMAP must be a P-by-3 matrix. |
%   | CMAP not double | Visuals:palette_to_rgb:invalidMapType | CMAP must be double. |
%   | CMAP sparse | Visuals:palette_to_rgb:sparseMap | CMAP must not be sparse. |
%   | CMAP has no rows | Visuals:palette_to_rgb:emptyMap | CMAP must have at least one row. |
%
%   then (choice) `palette_to_rgb:tooLarge` when 3*M*N or P is 2^31 or more (the
%   output goes through the 32-bit host interface).
