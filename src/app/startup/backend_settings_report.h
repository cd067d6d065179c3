#pragma once
// Said once at start, before anything calls the backend: the lines of the
// backend settings file that were left out, and a team CA file that cannot
// be used. A window started by a mailed link has no terminal; these lines
// are for the one who does (and the sign-in card says the CA's problem).

namespace tv {

// Writes one diagnostic line per problem; returns how many.
int report_backend_settings();

}  // namespace tv
