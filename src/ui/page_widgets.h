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
#include <QGridLayout>
#include <QVBoxLayout>

#include <array>
#include <vector>

#include "ui/qt_page_ui.h"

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
QGroupBox* MakeButtonGroup(QWidget* parent, int groupId, const wchar_t* title, const Entries& entries,
                           OnClick onClick) {
    QGroupBox* box = MakeGroup(parent, groupId, title);
    auto* layout = new Layout(box);
    for (const auto& entry : entries) {
        QPushButton* button = MakeButton(box, entry.buttonId, entry.text);
        QObject::connect(button, &QPushButton::clicked, parent, [onClick, id = entry.buttonId] { onClick(id); });
        layout->addWidget(button);
    }
    return box;
}

// A group box of reading buttons, one per table entry, each with the box its reading goes to
// beside it (control id: the button's id + boxOffset), bound as a field of the page.
template <typename Entries, typename OnClick>
QGroupBox* MakeReadingGroup(QWidget* parent, QtPageUi& ui, int groupId, const wchar_t* title, const Entries& entries,
                            int boxOffset, OnClick onClick) {
    QGroupBox* box = MakeGroup(parent, groupId, title);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const auto& entry : entries) {
        QPushButton* button = MakeButton(box, entry.buttonId, entry.text);
        QLineEdit* value = MakeValueBox(box, entry.buttonId + boxOffset);
        ui.BindField(entry.buttonId + boxOffset, value);
        QObject::connect(button, &QPushButton::clicked, parent, [onClick, id = entry.buttonId] { onClick(id); });
        grid->addWidget(button, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    return box;
}

}  // namespace halvex
