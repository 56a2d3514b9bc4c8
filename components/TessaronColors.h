#pragma once

#include "toolkit/Color.h"

namespace tsd {

// Stateless colour functions shared by the components and the windows.
class TessaronColors {
  public:
    // The colour with its value (in the hue, saturation and value model) lowered or raised
    // by percentage / 100; hue, saturation and alpha stay. Not clamped: a negative
    // percentage turns one into the other.
    static Color Darken(Color color, double percentage);
    static Color Lighten(Color color, double percentage);
    // Perceived brightness from 0 to 255; alpha plays no part.
    static double GetBrightness(Color color);
    // True when the brightness is below 128.
    static bool IsDark(Color color);

    class MacOS {
      public:
        // This desktop is never asked: animations always run.
        static bool IsReducedMotion() { return false; }
    };
};

}  // namespace tsd
