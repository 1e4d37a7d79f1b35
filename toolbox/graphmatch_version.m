function v = graphmatch_version()
  % graphmatch_version  The version of the graph matching toolbox, as a string.
  %
  %   v = graphmatch_version()
  %
  %   Example:
  %     graphmatch_version()
  %   gives '0.2.0' for this release.
  %
  %   See also Contents.
  v = '0.2.0';
end

%!test
%! v = graphmatch_version ();
%! assert (ischar (v) && ! isempty (regexp (v, '^\d+\.\d+\.\d+$', 'once')));
