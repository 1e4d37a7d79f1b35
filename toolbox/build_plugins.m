function build_plugins(outdir)
  % build_plugins  Compile every gateway of the toolbox for the running host.
  %
  %   build_plugins()        builds into build/octave (Octave) or build/matlab (MATLAB)
  %   build_plugins(outdir)  builds into outdir
  %
  %   Works in GNU Octave (mkoctfile --mex) and in MATLAB (mex, classic
  %   separate-complex API).  Each gateway is a src/<room>/*.cpp file defining
  %   mexFunction; it is linked with the room's other sources (tests excluded)
  %   and the shared sources of src/common.  The help stub
  %   toolbox/<Gateway>.m is copied next to each plug-in, so adding outdir to
  %   the path is all that is needed.
  root = fileparts(fileparts(mfilename('fullpath')));
  src = fullfile(root, 'src');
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
  common = {fullfile(src, 'common', 'graph_records.cpp'), fullfile(src, 'common', 'gateway_util.cpp')};
  flags = '-O2 -std=c++17 -ffp-contract=off -fno-fast-math';
  rooms = dir(src);
  built = 0;
  for r = 1:numel(rooms)
    room = rooms(r).name;
    if ~rooms(r).isdir || room(1) == '.' || strcmp(room, 'common')
      continue;
    end
    files = dir(fullfile(src, room, '*.cpp'));
    gateways = {};
    kernels = {};
    for f = 1:numel(files)
      name = files(f).name;
      if ~isempty(regexp(name, '_test\.cpp$', 'once'))
        continue;
      end
      path = fullfile(src, room, name);
      text = fileread(path);
      if ~isempty(regexp(text, 'void\s+mexFunction\s*\(', 'once'))
        gateways{end + 1} = path; %#ok<AGROW>
      else
        kernels{end + 1} = path; %#ok<AGROW>
      end
    end
    for g = 1:numel(gateways)
      [~, name] = fileparts(gateways{g});
      sources = [gateways(g), kernels, common];
      fprintf('building %s\n', name);
      if isOctave
        old = getenv('CXXFLAGS');
        setenv('CXXFLAGS', flags);
        [out, status] = mkoctfile('--mex', ['-I' src], '-o', fullfile(outdir, [name '.mex']), sources{:});
        setenv('CXXFLAGS', old);
        if status ~= 0
          error('build_plugins:compileFailed', 'building %s failed:\n%s', name, out);
        end
      else
        mex(['-I' src], ['CXXFLAGS=$CXXFLAGS ' flags], '-outdir', outdir, '-output', name, sources{:});
      end
      stub = fullfile(root, 'toolbox', [name '.m']);
      if exist(stub, 'file')
        copyfile(stub, fullfile(outdir, [name '.m']));
      end
      built = built + 1;
    end
  end
  fprintf('%d plug-ins in %s\n', built, outdir);
end
