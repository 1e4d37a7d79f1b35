function ok = run_readme(file)
  % run_readme(file)  Run the Octave code blocks of a Markdown file in order.
  %
  %   Every block fenced as ```octave runs in the base workspace, one after
  %   the other, as if pasted into one Octave session; blocks with any other
  %   fence (```sh, ```matlab, untagged ...) are skipped.  What a block prints
  %   must match the first ```text block that follows it (before the next
  %   ```octave block); a block without one must print nothing.  In a ```text
  %   block, a line that is just "..." stands for any number of lines and
  %   "..." inside a line for any text.  Trailing blanks and leading or
  %   trailing empty lines are not compared.
  %
  %   Prints each failure with the block's line number and the output, then
  %   "readme-summary: N passed, N failed".  The first block that raises an
  %   error ends the run (the ones after it build on it).
  blocks = readBlocks(file);
  passed = 0;
  failed = 0;
  for b = 1:numel(blocks)
    blk = blocks(b);
    if ~strcmp(blk.lang, 'octave')
      continue;
    end
    expected = {};
    for c = b + 1:numel(blocks)
      if strcmp(blocks(c).lang, 'octave')
        break;
      elseif strcmp(blocks(c).lang, 'text')
        expected = blocks(c).lines;
        break;
      end
    end
    code = strjoin(blk.lines, "\n");
    try
      out = evalc('evalin(''base'', code);');
    catch err
      printf('readme: the block at %s line %d raised: %s\n', file, blk.line, err.message);
      failed = failed + 1;
      break;
    end
    got = trimLines(strsplit(out, "\n"));
    want = trimLines(expected);
    if matchLines(want, got)
      passed = passed + 1;
    else
      failed = failed + 1;
      printf('readme: the block at %s line %d printed\n', file, blk.line);
      printf('%s\n', strjoin(strcat({'  | '}, got), "\n"));
      if isempty(want)
        printf('where the text shows no output\n');
      else
        printf('where the text shows\n');
        printf('%s\n', strjoin(strcat({'  | '}, want), "\n"));
      end
    end
  end
  printf('readme-summary: %d passed, %d failed\n', passed, failed);
  ok = failed == 0;
end

function blocks = readBlocks(file)
  % The fenced blocks of a Markdown file: language tag, lines, line number.
  text = strrep(fileread(file), "\r", '');
  lines = strsplit(text, "\n");
  blocks = struct('lang', {}, 'lines', {}, 'line', {});
  k = 1;
  while k <= numel(lines)
    tok = regexp(lines{k}, '^```\s*([A-Za-z0-9_+-]*)\s*$', 'tokens', 'once');
    if isempty(tok)
      k = k + 1;
      continue;
    end
    first = k + 1;
    k = first;
    while k <= numel(lines) && isempty(regexp(lines{k}, '^```\s*$', 'once'))
      k = k + 1;
    end
    blocks(end + 1) = struct('lang', lower(tok{1}), 'lines', {lines(first:k - 1)}, 'line', first);
    k = k + 1;
  end
end

function lines = trimLines(lines)
  lines = regexprep(lines, '\s+$', '');
  keep = find(~cellfun(@isempty, lines));
  if isempty(keep)
    lines = {};
  else
    lines = lines(keep(1):keep(end));
  end
end

function ok = matchLines(want, got)
  % Line-wise match in which a "..." line takes any number of lines.
  nw = numel(want);
  ng = numel(got);
  % can(i, j): want(i:end) matches got(j:end)
  can = false(nw + 1, ng + 1);
  can(nw + 1, ng + 1) = true;
  for i = nw:-1:1
    if strcmp(want{i}, '...')
      for j = ng + 1:-1:1
        can(i, j) = can(i + 1, j) || (j <= ng && can(i, j + 1));
      end
    else
      pat = ['^' strrep(regexptranslate('escape', want{i}), '\.\.\.', '.*') '$'];
      for j = ng:-1:1
        can(i, j) = can(i + 1, j + 1) && ~isempty(regexp(got{j}, pat, 'once'));
      end
    end
  end
  ok = can(1, 1);
end
