/*
 * Builds the whole About box in its constructor: the icon beside three lines of text, and below
 * them an OK button that closes the dialog as accepted. The widgets belong to the dialog and are
 * deleted with it.
 */
#include "ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/version.h"

namespace halvex {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About HalvexFixTool"));
    std::wstring version;
    GetFileVersionText(&version, 3);

    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    // The label grows as tall as the three text lines; top alignment keeps the icon level with the
    // first.
    icon->setAlignment(Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    for (const QString& line : {QStringLiteral("HalvexFixTool Version %1").arg(QString::fromStdWString(version)),
                                QStringLiteral("Copyright (C) HalvexFixTool contributors"),
                                QStringLiteral("All rights reserved by the HalvexFixTool contributors.")}) {
        texts->addWidget(new QLabel(line, this));
    }
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace halvex
