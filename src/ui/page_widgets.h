#pragma once
// The small controls the checking pages are built of, each named after its control id:
// "button<id>", "edit<id>", "group<id>", "combo<id>", "slider<id>", "label<id>". Texts are the
// English keys; the page's language load translates them.
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>

namespace halvex {

inline QString ControlName(const char* kind, int id) { return QString::fromLatin1(kind) + QString::number(id); }

inline QPushButton* MakeButton(QWidget* parent, int id, const wchar_t* text) {
    auto* button = new QPushButton(QString::fromWCharArray(text), parent);
    button->setObjectName(ControlName("button", id));
    button->setAutoDefault(false);
    return button;
}

// A small read-only box with its text centred, for one reading.
inline QLineEdit* MakeValueBox(QWidget* parent, int id, int width = 64) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(ControlName("edit", id));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedWidth(width);
    return box;
}

// A read-only box of several lines.
inline QTextEdit* MakeTextBox(QWidget* parent, int id) {
    auto* box = new QTextEdit(parent);
    box->setObjectName(ControlName("edit", id));
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    return box;
}

inline QGroupBox* MakeGroup(QWidget* parent, int id, const wchar_t* title) {
    auto* group = new QGroupBox(QString::fromWCharArray(title), parent);
    group->setObjectName(ControlName("group", id));
    return group;
}

inline QLabel* MakeLabel(QWidget* parent, int id, const wchar_t* text) {
    auto* label = new QLabel(QString::fromWCharArray(text), parent);
    label->setObjectName(ControlName("label", id));
    return label;
}

}  // namespace halvex
