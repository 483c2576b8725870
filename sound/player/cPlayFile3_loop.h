// What the play loops of cPlayFile3 share.
#pragma once

// The HTTP status with which a server refuses a stream; it ends the play with its own message.
constexpr int kPlayStatusForbidden = 403;
// How often a play loop looks at the stream and the keys.
constexpr unsigned kPlayPollMs = 50;
// A position this close to the end counts as the end.
constexpr unsigned kPlayEndMarginMs = 500;
