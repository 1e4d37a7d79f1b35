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
%   palette_to_rgb:tooLarge (2^31/3 or more pixels).
