// The three tilt-axis commands of the main window that the tilt-axis dialog calls back.
#pragma once

// The main window implements them; the dialog sees nothing else of it.
class TiltAxisCommands {
public:
    TiltAxisCommands() = default;
    TiltAxisCommands(const TiltAxisCommands&) = delete;
    TiltAxisCommands& operator=(const TiltAxisCommands&) = delete;
    virtual ~TiltAxisCommands() = default;

    // Rotates the current tilt series by the angle (degrees) into a new data set.
    virtual void rotateToTiltAxis(double angle) = 0;
    // Searches the tilt axis from start to end in steps (degrees); returns the best angle.
    virtual float searchTiltAxisManual(double startAngle, double endAngle, double step) = 0;
    // Searches the tilt axis to the accuracy (degrees), in 3D or on the 2D peaks; returns the best angle.
    virtual float searchTiltAxisAutomated(double accuracy, bool in2D) = 0;
};
