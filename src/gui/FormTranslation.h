#pragma once

#include <QString>

class QWidget;

namespace tagwright {

// Gives the controls of Form the captions that language files hold for its language section
// (see LoadFormTexts). A path names controls by their object names, searched anywhere below the
// form, and ends with a property: "Caption" (a control's text, a group's title, the window's
// title) and "Hint" (its tool tip) as the files name them, or a Qt property. A path that names
// nothing, or a value the property cannot take, is passed over.
void TranslateForm(QWidget& Form, const QString& Section);

}  // namespace tagwright
