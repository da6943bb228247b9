#pragma once
// CAboutDlg: the About box. Its texts are not translated.
#include <QDialog>

namespace halvex {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace halvex
