/*
 * Applies translated texts to a form's controls through Qt's property system. TranslateForm walks
 * each text's dotted path down from the form with findChild. PropertyName turns the path's last
 * part into a Qt property name, and Converted shapes the text to that property's type before it is
 * written. Nothing is kept between calls, and each text is looked up and written on its own.
 */
#include "gui/FormTranslation.h"

#include <QMetaProperty>
#include <QWidget>

#include "support/Language.h"

namespace tagwright {

namespace {

// Maps the files' names to Qt's. "Caption" becomes a window's title, or else the first of "text"
// or "title" the object has. Any other name gets its first letter lowered, so "Enabled" becomes
// "enabled".
QByteArray PropertyName(const QObject& Target, const QString& Name) {
  const auto has = [&Target](const char* Property) { return Target.metaObject()->indexOfProperty(Property) >= 0; };
  if (Name.compare(QLatin1StringView("Caption"), Qt::CaseInsensitive) == 0) {
    if (Target.isWidgetType() && static_cast<const QWidget&>(Target).isWindow()) return "windowTitle";
    return has("text") ? "text" : has("title") ? "title" : "windowTitle";
  }
  if (Name.compare(QLatin1StringView("Hint"), Qt::CaseInsensitive) == 0) return "toolTip";
  QByteArray property = Name.toLatin1();
  if (!property.isEmpty()) property[0] = char(QChar::toLower(property[0]));
  return property;
}

// The value as the property's type takes it: numbers for numbers (0 for a text that is none),
// enumeration values by name or number.
QVariant Converted(const QMetaProperty& Property, const QString& Value) {
  if (Property.isEnumType()) {
    bool ok = false;
    const int number = Value.toInt(&ok);
    if (ok) return number;
    const int named = Property.enumerator().keysToValue(Value.toLatin1().constData(), &ok);
    // A name no key matches gives 0, not the property's current value.
    return ok ? named : 0;
  }
  switch (Property.metaType().id()) {
    case QMetaType::Int:
      return Value.toInt();
    case QMetaType::Bool:
      // Any nonzero number counts as true as well, so "1" and "true" give true, while "False" and
      // "0" give false.
      return Value.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0 || Value.toInt() != 0;
    default:
      return Value;
  }
}

}  // namespace

void TranslateForm(QWidget& Form, const QString& Section) {
  for (const TFormText& text : LoadFormTexts(Section)) {
    QStringList names = text.Path.split(u'.');
    const QString property = names.takeLast();
    QObject* target = &Form;
    for (const QString& name : std::as_const(names)) {
      // findChild searches recursively, so each step may lie at any depth below the one before it;
      // a step not found ends the walk with a null target.
      target = target->findChild<QObject*>(name);
      if (!target) break;
    }
    if (!target) continue;
    const int index = target->metaObject()->indexOfProperty(PropertyName(*target, property).constData());
    if (index < 0) continue;
    const QMetaProperty meta = target->metaObject()->property(index);
    // Read-only properties are passed over, and a value the property refuses is dropped when write
    // returns false.
    if (meta.isWritable()) meta.write(target, Converted(meta, text.Value));
  }
}

}  // namespace tagwright
