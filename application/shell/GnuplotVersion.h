// What the program reports as gnuplot's version.
#pragma once

// gnuplot runs as an outside program and is not asked for its version; the About box and the
// gnuplot picture window both show this text.
constexpr char kGnuplotVersionText[] = "unkown";
