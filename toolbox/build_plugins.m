function built = build_plugins(outdir)
  % build_plugins  Compile every gateway of the toolbox for the running host.
  %
  %   build_plugins()        builds into build/octave (Octave) or build/matlab (MATLAB)
  %   build_plugins(outdir)  builds into outdir
  %   built = build_plugins(...)  also returns one row per plug-in built:
  %                          {name, room, sources} with sources relative to the
  %                          toolbox's top folder
  %
  %   Works in GNU Octave (mkoctfile --mex) and in MATLAB (mex, classic
  %   separate-complex API), and needs nothing else: it is the build to use
  %   where CMake is not available.  It follows the same rule as the CMake
  %   build: a plug-in is a "plugin" row of catalogue.tsv (name and room), its
  %   gateway mex/<room>/<Gateway>.cpp with its help text mex/<room>/<Gateway>.m
  %   beside it; it is linked with the room's other gateway helpers
  %   (mex/<room>/*.cpp), the room's kernels (src/<room>/*.cpp) and the shared
  %   sources named in mex/plugins.mk, and compiled with the flags named there.  The help text is copied next to each plug-in, so adding
  %   outdir to the path is all that is needed.
  root = fileparts(fileparts(mfilename('fullpath')));
  src = fullfile(root, 'src');
  face = fullfile(root, 'mex');
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if nargin < 1 || isempty(outdir)
    if isOctave
      outdir = fullfile(root, 'build', 'octave');
    else
      outdir = fullfile(root, 'build', 'matlab');
    end
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  settings = fileread(fullfile(face, 'plugins.mk'));
  flags = makeValue(settings, 'PLUGIN_CXXFLAGS');
  commonNames = strsplit(makeValue(settings, 'PLUGIN_COMMON'));
  plugins = cataloguePlugins(fullfile(root, 'catalogue.tsv'));
  rooms = unique(plugins(:, 2));
  built = cell(0, 3);
  for r = 1:numel(rooms)
    room = rooms{r};
    gateways = plugins(strcmp(plugins(:, 2), room), 1)';
    files = dir(fullfile(face, room, '*.cpp'));
    names = sort({files.name});
    helpers = strcat(['mex/' room '/'], setdiff(names, strcat(gateways, '.cpp')));
    files = dir(fullfile(src, room, '*.cpp'));
    kernels = strcat(['src/' room '/'], sort({files.name}));
    % The kernels of the rooms this room's kernels call (ROOM_PEERS_<room>).
    peers = regexp(settings, ['(?m)^ROOM_PEERS_' room '\s*=[ \t]*([^\r\n]*)'], 'tokens', 'once');
    if ~isempty(peers)
      for p = strsplit(strtrim(peers{1}))
        files = dir(fullfile(src, p{1}, '*.cpp'));
        kernels = [kernels, strcat(['src/' p{1} '/'], sort({files.name}))]; %#ok<AGROW>
      end
    end
    for g = 1:numel(gateways)
      name = gateways{g};
      help = fullfile(face, room, [name '.m']);
      if ~exist(help, 'file')
        error('build_plugins:missingHelp', 'plug-in %s: its help text mex/%s/%s.m is missing', name, room, name);
      end
      relative = [{['mex/' room '/' name '.cpp']}, helpers, kernels, commonNames];
      sources = cellfun(@(f) fullfile(root, f), relative, 'UniformOutput', false);
      fprintf('building %s\n', name);
      if isOctave
        old = getenv('CXXFLAGS');
        setenv('CXXFLAGS', flags);
        [out, status] = mkoctfile('--mex', ['-I' src], ['-I' face], '-o', fullfile(outdir, [name '.mex']), sources{:});
        setenv('CXXFLAGS', old);
        if status ~= 0
          error('build_plugins:compileFailed', 'building %s failed:\n%s', name, out);
        end
      else
        mex(['-I' src], ['-I' face], ['CXXFLAGS=$CXXFLAGS ' flags], '-outdir', outdir, '-output', name, sources{:});
      end
      copyfile(help, fullfile(outdir, [name '.m']));
      built(end + 1, :) = {name, room, strjoin(relative, ' ')}; %#ok<AGROW>
    end
  end
  fprintf('%d plug-ins in %s\n', size(built, 1), outdir);
  if nargout == 0
    clear built;
  end
end

% The plug-ins of catalogue.tsv, one row {name, room} each, in its order.
function plugins = cataloguePlugins(file)
  lines = strsplit(fileread(file), {sprintf('\r\n'), sprintf('\n')});
  plugins = cell(0, 2);
  for k = 1:numel(lines)
    fields = strsplit(lines{k}, sprintf('\t'));
    if numel(fields) >= 3 && strcmp(fields{2}, 'plugin') && lines{k}(1) ~= '#'
      plugins(end + 1, :) = fields([1 3]); %#ok<AGROW>
    end
  end
end

% The value of a "NAME = value" line of a makefile.
function value = makeValue(text, name)
  tok = regexp(text, ['(?m)^' name '\s*=[ \t]*([^\r\n]*)'], 'tokens', 'once');
  if isempty(tok)
    error('build_plugins:badSettings', 'mex/plugins.mk does not set %s', name);
  end
  value = strtrim(tok{1});
end
