% FitnessDynamics inside Octave.

%!test
%! % Triangle: uniform weights, two lines, total 2/3.
%! e = [1 2 1; 2 3 1; 1 3 1];
%! out = evalc('[w, t] = FitnessDynamics(e, [3 1e-9]);');
%! assert(out, sprintf('PreValue:0.000000,CurValue:0.666667,Ratio:inf\nPreValue:0.666667,CurValue:0.666667,Ratio:0.000000\n'));
%! assert(w, [1;1;1]/3, eps);
%! assert(t, 2/3, eps);

%!test
%! % Path: three lines at tolerance 0.01, two at 0.2, same outputs.
%! e = [1 2 1; 2 3 1];
%! out = evalc('[w, t] = FitnessDynamics(e, [3 0.01]);');
%! lines = strsplit(strtrim(out), "\n");
%! assert(lines, {'PreValue:0.000000,CurValue:0.444444,Ratio:inf', ...
%!                'PreValue:0.444444,CurValue:0.500000,Ratio:0.125000', ...
%!                'PreValue:0.500000,CurValue:0.500000,Ratio:0.000000'});
%! assert(w, [0.25; 0.5; 0.25]);
%! assert(t, 0.5);
%! out = evalc('[w2, t2] = FitnessDynamics(e, [3 0.2]);');
%! assert(numel(strsplit(strtrim(out), "\n")), 2);
%! assert(w2, w);
%! assert(t2, t);

%!test
%! % Wrong input counts: nothing printed, no output, no error.
%! expect_silent(@FitnessDynamics, {[1 2 1]}, {[1 2 1], [2 0.1], 3});

%!test
%! % Against an independent dense computation on a random graph.
%! rand('seed', 3);
%! n = 30; m = 120;
%! e = [randi(n, m, 2), rand(m, 1)];
%! keep = e(:,1) < e(:,2);
%! A = full(sparse(e(keep,1), e(keep,2), e(keep,3), n, n)); A = A + A';
%! evalc('[w, t] = FitnessDynamics(e, [n 1e-3]);');
%! x = ones(n, 1) / n; prev = 0;
%! while true
%!   s = A * x; x = x .* s; tot = sum(x); x = x / tot;
%!   r = (tot - prev) / prev; prev = tot;
%!   if r < 1e-3, break; end
%! end
%! assert(w, x, 1e-12);
%! assert(t, tot, 1e-12);

%!error <outside 1..3> FitnessDynamics([1 4 1], [3 0.1])
%!error <at least 3 columns> FitnessDynamics([1 2], [3 0.1])
%!error <params> FitnessDynamics([1 2 1], 3)
%!test
%! try
%!   FitnessDynamics([0 2 1], [3 0.1]);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'FitnessDynamics:badNode');
%! end

%!test
%! % No kept edge: one step, the weights are 0/0, the call ends.
%! out = evalc('[w, t] = FitnessDynamics([2 1 1], [2 0.1]);');
%! assert(numel(strsplit(strtrim(out), "\n")), 1);
%! assert(all(isnan(w)));
%! assert(t, 0);
%! assert(help('FitnessDynamics')(1) != 0);

%!test
%! % Sparse, complex, integer and logical arguments: every input must be a real, full double array.
%! class_outcomes('FitnessDynamics', {[1 2 1; 2 3 1], [3 0.01]}, {'badEdges', 'badParams'});
