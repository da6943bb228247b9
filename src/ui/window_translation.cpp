/*
 * Puts a window's texts into the language of a LanguageTable and shows message boxes in it.
 * ApplyToWindow translates the title and walks the child widgets depth first: TranslateControl
 * handles one control by its class and says whether VisitChildren should go on inside it. The text
 * on screen serves as the lookup key, so no separate list of keys is needed. ShowMessageBox
 * translates its text and caption and passes them to RunMessageBox, which takes them as final and
 * translates just the button labels.
 */
#include "ui/window_translation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "localization/language_table.h"

namespace halvex {

// An empty text stays empty without a lookup. The result is copied into a QString at once, because
// the table reuses its buffer for the next lookup.
QString Translate(LanguageTable& table, const QString& key) {
    if (key.isEmpty()) return key;
    return QString::fromStdWString(table.TranslateText(key.toStdWString().c_str()));
}

namespace {

void TranslateItems(LanguageTable& table, QComboBox* combo) {
    // setItemText keeps each item's data and the current index.
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, Translate(table, combo->itemText(i)));
}

void TranslateItems(LanguageTable& table, QListWidget* list) {
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setText(Translate(table, item->text()));
    }
}

// QTableWidget returns null for a cell or header that was never given an item.
void TranslateItem(LanguageTable& table, QTableWidgetItem* item) {
    if (item) item->setText(Translate(table, item->text()));
}

void TranslateItems(LanguageTable& table, QTableWidget* list) {
    for (int column = 0; column < list->columnCount(); ++column)
        TranslateItem(table, list->horizontalHeaderItem(column));
    for (int row = 0; row < list->rowCount(); ++row) {
        TranslateItem(table, list->verticalHeaderItem(row));
        for (int column = 0; column < list->columnCount(); ++column) TranslateItem(table, list->item(row, column));
    }
}

// Calls itself for the children, so every level below a top-level item is reached, collapsed
// branches included.
void TranslateItem(LanguageTable& table, QTreeWidgetItem* item) {
    for (int column = 0; column < item->columnCount(); ++column)
        item->setText(column, Translate(table, item->text(column)));
    for (int child = 0; child < item->childCount(); ++child) TranslateItem(table, item->child(child));
}

void TranslateItems(LanguageTable& table, QTreeWidget* tree) {
    if (QTreeWidgetItem* header = tree->headerItem()) {
        for (int column = 0; column < header->columnCount(); ++column)
            header->setText(column, Translate(table, header->text(column)));
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) TranslateItem(table, tree->topLevelItem(i));
}

void TranslateTabs(LanguageTable& table, QTabBar* tabs) {
    for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, Translate(table, tabs->tabText(i)));
}

void VisitChildren(LanguageTable& table, QWidget* parent);

// Translates one control. Returns whether its children are ordinary controls to visit (a
// container) rather than the inner parts of the control itself.
bool TranslateControl(LanguageTable& table, QWidget* widget) {
    // The order of the tests matters: the list, table, tree and scroll area classes derive from
    // QAbstractScrollArea, so they have to be recognised before the general test further down,
    // which leaves a widget untranslated.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        TranslateItems(table, combo);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        TranslateItems(table, list);
    } else if (auto* grid = qobject_cast<QTableWidget*>(widget)) {
        TranslateItems(table, grid);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        TranslateItems(table, tree);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(Translate(table, button->text()));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(Translate(table, label->text()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // setText emits textChanged when the text differs, so handlers connected to the field run
        // during translation.
        edit->setText(Translate(table, edit->text()));
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        TranslateTabs(table, bar);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        // The pages are visited from here and false is returned, so that the walk does not also
        // enter the tab widget's inner children. It would meet the same tab bar there and look up
        // the already translated captions a second time.
        TranslateTabs(table, tabs->tabBar());
        for (int i = 0; i < tabs->count(); ++i) {
            if (TranslateControl(table, tabs->widget(i))) VisitChildren(table, tabs->widget(i));
        }
        return false;
    } else if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        // The content is a grandchild, placed under the viewport, so it is fetched directly; a
        // scroll area without content is skipped.
        if (scroll->widget() && TranslateControl(table, scroll->widget())) VisitChildren(table, scroll->widget());
        return false;
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(Translate(table, group->title()));
        return true;
    } else if (qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
               qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QProgressBar*>(widget) ||
               qobject_cast<QMenuBar*>(widget)) {
        // Text boxes, other views, spin boxes, sliders and progress bars carry no caption; the
        // window's menu is not translated.
        return false;
    } else {
        return true;  // a plain container: a widget, a frame, a stack
    }
    return false;
}

void VisitChildren(LanguageTable& table, QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Layouts and other children that are not widgets are passed over, as are child dialogs:
        // those are windows of their own and need their own ApplyToWindow call.
        if (!widget || widget->isWindow()) continue;
        if (TranslateControl(table, widget)) VisitChildren(table, widget);
    }
}

QMessageBox::Icon IconOf(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::kError: return QMessageBox::Critical;
    case MsgIcon::kWarning: return QMessageBox::Warning;
    case MsgIcon::kInformation: return QMessageBox::Information;
    case MsgIcon::kQuestion: return QMessageBox::Question;
    case MsgIcon::kNone: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::kOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::kRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::kYesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::kOk: break;
    }
    return QMessageBox::Ok;
}

// Labels the standard buttons in the table's language. Each lookup reuses the table's
// result buffer, so every text is copied before the next one.
void LabelButtons(QMessageBox& box, LanguageTable& table) {
    const std::pair<QMessageBox::StandardButton, QString> labels[] = {
        {QMessageBox::Ok, QString::fromStdWString(table.TranslateText(L"OK"))},
        {QMessageBox::Cancel, QString::fromStdWString(table.TranslateText(L"Cancel"))},
        {QMessageBox::Retry, QString::fromStdWString(table.TranslateText(L"Retry"))},
        {QMessageBox::Yes, QString::fromStdWString(table.TranslateText(L"Yes"))},
        {QMessageBox::No, QString::fromStdWString(table.TranslateText(L"No"))},
    };
    for (const auto& [button, text] : labels) {
        // button returns null for a standard button the box does not have; a kYesNo box takes two
        // of the five labels.
        if (QAbstractButton* b = box.button(button)) b->setText(text);
    }
}

// Turns the pressed button into an answer. asked matters when there is none, as when code rejects
// the dialog: a kYesNo box then gives kNo, a kRetryCancel box kCancel, and a kOk box, which has no
// way to refuse, kOk.
MsgAnswer AnswerOf(QMessageBox::StandardButton button, MsgButtons asked) {
    switch (button) {
    case QMessageBox::Ok: return MsgAnswer::kOk;
    case QMessageBox::Retry: return MsgAnswer::kRetry;
    case QMessageBox::Yes: return MsgAnswer::kYes;
    case QMessageBox::No: return MsgAnswer::kNo;
    case QMessageBox::Cancel: return MsgAnswer::kCancel;
    default: break;
    }
    // Closed without a button: what the box's escape means.
    return asked == MsgButtons::kOk      ? MsgAnswer::kOk
           : asked == MsgButtons::kYesNo ? MsgAnswer::kNo
                                         : MsgAnswer::kCancel;
}

}  // namespace

// Meant for a window that still shows its key texts: a second call would use the first call's
// translations as keys. A null window is ignored.
void ApplyToWindow(LanguageTable& table, QWidget* window) {
    if (!window) return;
    window->setWindowTitle(Translate(table, window->windowTitle()));
    VisitChildren(table, window);
}

MsgAnswer RunMessageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon,
                        LanguageTable* buttonTable) {
    QMessageBox box(IconOf(icon), caption, text, ButtonsOf(buttons), owner);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Without a table the buttons keep Qt's own labels.
    if (buttonTable) LabelButtons(box, *buttonTable);
    box.exec();
    // clickedButton is null when the box closed without one, and NoButton then lets AnswerOf
    // choose by the kind of box.
    QAbstractButton* clicked = box.clickedButton();
    return AnswerOf(clicked ? box.standardButton(clicked) : QMessageBox::NoButton, buttons);
}

MsgAnswer ShowMessageBox(LanguageTable& table, QWidget* owner, const QString& text, const QString& caption,
                         MsgButtons buttons, MsgIcon icon) {
    const QString translatedText = Translate(table, text);
    const QString translatedCaption = Translate(table, caption);
    return RunMessageBox(owner, translatedText, translatedCaption, buttons, icon, &table);
}

}  // namespace halvex
