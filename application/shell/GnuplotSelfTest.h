// The start-up check that gnuplot runs and draws a picture.
#pragma once

// Writes a script that draws gnuplot's test page as "test.png", runs gnuplot on it and loads
// the picture. True when all of that worked; each failure logs its own line. It works in a
// private folder of its own under the system's temporary folder, which it removes again, so
// neither the start folder nor a user's files named test.plt or test.png are touched, and
// the working directory is the same afterwards.
bool gnuplotSelfTest();
