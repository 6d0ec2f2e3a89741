#pragma once
// Percent-decoding of one path segment or one query piece, done on the raw request target so
// that an encoded "/" stays inside its segment. The host's asset paths take the same decoding.
#include "base/percent.hpp"
