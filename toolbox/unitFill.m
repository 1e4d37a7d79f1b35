% unitFill  Fill every requested output with the host's ones(...).
%
%   [o1, o2, ...] = unitFill(...)
%
%   Calls ones with this call's inputs, unchanged, once per requested output;
%   each output is a separate array made by ones.  With no output requested
%   nothing is called.  Nothing is checked here: whatever ones reports about
%   the inputs (for example an unknown class name) reaches the caller as ones
%   raised it.
