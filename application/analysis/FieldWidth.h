// The width a line field needs to show a whole text.
#pragma once

class QLineEdit;
class QString;

// The width a line field needs to show the whole text in its font, frame and margins included.
int widthShowing(const QLineEdit* field, const QString& text);
