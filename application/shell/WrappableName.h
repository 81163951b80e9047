// File and folder names shown in labels that wrap.
#pragma once

#include <QString>

// A label wraps plain text at blanks only, and a file or folder name has few: unwrapped, a long name
// is cut off by a narrow window or widens its dock past the workspace. The name may wrap after its
// separators (_ - . /) as well; the marks are zero-width spaces, so the name reads as it stands.
// Whoever shows it keeps the plain name in the label's tool tip.
QString wrappableName(const QString& name);
