#pragma once
// How every page builds its controls: each one is named after its kind and control id
// ("button<id>", "edit<id>", "group<id>", "combo<id>", "slider<id>", "spin<id>", "check<id>",
// "label<id>", "progress<id>") and registered with the page interface under its id, where the
// view and the tests find it. Texts are the English keys; the page's language load translates
// them.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>
#include <array>
#include <vector>

#include "ui/qt_page_ui.h"

namespace halvex {

inline QString ControlName(const char* kind, int id) { return QString::fromLatin1(kind) + QString::number(id); }

// Names a control of the page and registers it under its id; gives the control back.
template <class W>
W* PageControl(QtPageUi& ui, const char* kind, int id, W* control) {
    control->setObjectName(ControlName(kind, id));
    ui.RegisterControl(id, control);
    return control;
}

inline QPushButton* MakeButton(QtPageUi& ui, QWidget* parent, int id, const wchar_t* text) {
    auto* button = PageControl(ui, "button", id, new QPushButton(QString::fromWCharArray(text), parent));
    button->setAutoDefault(false);
    return button;
}

// A small read-only box with its text centred, for one reading; bound as a field of the page.
inline QLineEdit* MakeValueBox(QtPageUi& ui, QWidget* parent, int id, int width = 64) {
    auto* box = PageControl(ui, "edit", id, new QLineEdit(parent));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedWidth(width);
    ui.BindField(id, box);
    return box;
}

// A read-only box of several lines; bound as a field of the page.
inline QTextEdit* MakeTextBox(QtPageUi& ui, QWidget* parent, int id) {
    auto* box = PageControl(ui, "edit", id, new QTextEdit(parent));
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    ui.BindField(id, box);
    return box;
}

inline QGroupBox* MakeGroup(QtPageUi& ui, QWidget* parent, int id, const wchar_t* title) {
    return PageControl(ui, "group", id, new QGroupBox(QString::fromWCharArray(title), parent));
}

inline QLabel* MakeLabel(QtPageUi& ui, QWidget* parent, int id, const wchar_t* text) {
    return PageControl(ui, "label", id, new QLabel(QString::fromWCharArray(text), parent));
}

// The entries of a button table that belong to one group box.
template <typename Entry, size_t N>
std::vector<Entry> InGroup(const std::array<Entry, N>& table, int groupId) {
    std::vector<Entry> out;
    for (const Entry& entry : table)
        if (entry.groupId == groupId) out.push_back(entry);
    return out;
}

// A group box of buttons, one per table entry (buttonId, text), in a row (QHBoxLayout) or a
// column (QVBoxLayout); a click calls onClick with the button's id.
template <typename Layout, typename Entries, typename OnClick>
QGroupBox* MakeButtonGroup(QtPageUi& ui, QWidget* parent, int groupId, const wchar_t* title, const Entries& entries,
                           OnClick onClick) {
    QGroupBox* box = MakeGroup(ui, parent, groupId, title);
    auto* layout = new Layout(box);
    for (const auto& entry : entries) {
        QPushButton* button = MakeButton(ui, box, entry.buttonId, entry.text);
        QObject::connect(button, &QPushButton::clicked, parent, [onClick, id = entry.buttonId] { onClick(id); });
        layout->addWidget(button);
    }
    return box;
}

// A group box of reading buttons, one per table entry, each with the box its reading goes to
// beside it (control id: the button's id + boxOffset), bound as a field of the page.
template <typename Entries, typename OnClick>
QGroupBox* MakeReadingGroup(QtPageUi& ui, QWidget* parent, int groupId, const wchar_t* title, const Entries& entries,
                            int boxOffset, OnClick onClick) {
    QGroupBox* box = MakeGroup(ui, parent, groupId, title);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const auto& entry : entries) {
        QPushButton* button = MakeButton(ui, box, entry.buttonId, entry.text);
        QLineEdit* value = MakeValueBox(ui, box, entry.buttonId + boxOffset);
        QObject::connect(button, &QPushButton::clicked, parent, [onClick, id = entry.buttonId] { onClick(id); });
        grid->addWidget(button, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    return box;
}

}  // namespace halvex
