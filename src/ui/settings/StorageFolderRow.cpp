#include "ui/settings/StorageFolderRow.h"

#include "model/AppSettings.h"
#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>

namespace {
constexpr qreal kPanelRadius = 10;
}

StorageFolderRow::StorageFolderRow(RecorderViewModel &viewModel, Look look, QWidget *parent)
    : QWidget(parent),
      m_viewModel(viewModel),
      m_look(look),
      m_chooser(&StorageFolderRow::chooseWithDialog),
      m_path(new PlainLabel(this)),
      m_change(new TextButton(QString(), this))
{
    auto *symbol = new SymbolLabel(look == Look::plain ? QStringLiteral("folder") : QStringLiteral("folder.fill"),
                                   QString(), this);
    symbol->setInk(look == Look::plain ? Ink::secondary() : Ink::fixed(Theme::accentBlue()));
    symbol->setSpacing(0);
    m_path->setObjectName(QStringLiteral("storagePath"));
    m_path->setTextStyle(TextStyle::caption);
    m_path->setInk(Ink::secondary());
    // The folder's own name, at the end, stays visible.
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_change->setObjectName(QStringLiteral("changeFolder"));
    m_change->setTextStyle(TextStyle::caption);

    auto *folder = new QHBoxLayout;
    folder->setSpacing(8);
    folder->addWidget(symbol);
    folder->addWidget(m_path, 1);
    auto *layout = new QHBoxLayout(this);
    const int inset = look == Look::panel ? 14 : 0;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addLayout(folder, 1);
    layout->addWidget(m_change);

    connect(m_change, &TextButton::clicked, this, &StorageFolderRow::choose);
    connect(&m_viewModel, &RecorderViewModel::canChangeStorageFolderChanged, this, &StorageFolderRow::updateButton);
    updateButton();
    Retranslate::bind(this);
}

void StorageFolderRow::setChooser(Chooser chooser)
{
    m_chooser = std::move(chooser);
}

void StorageFolderRow::chooseWithDialog(QWidget *parent, std::function<void(const QString &path)> chosen)
{
    // It opens where the recordings are now, not in the process's working folder.
    const QString current = AppSettings::shared().storageURL();
    auto *dialog =
        new QFileDialog(parent, L10n::chooseStorageMessage(), QFileInfo(current).isDir() ? current : QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog gives its detail columns fixed widths that cut the dates off: each column
    // as wide as what it shows, the names in the rest. (A desktop's own dialog has no such list.)
    if (auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList folders = dialog->selectedFiles();
        if (result == QDialog::Accepted && !folders.isEmpty() && !folders.first().isEmpty())
            chosen(folders.first());
    });
    dialog->open();
}

QColor StorageFolderRow::panelColor(bool dark)
{
    return dark ? Theme::withOpacity(Qt::white, 0.04) : Theme::withOpacity(Qt::black, 0.03);
}

QString StorageFolderRow::shownPath() const
{
    return m_path->text();
}

void StorageFolderRow::retranslate()
{
    // Reading the folder creates the default one while none is set.
    m_path->setText(AppSettings::shared().storageURL());
    m_change->setText(L10n::change());
    m_change->updateGeometry();
}

void StorageFolderRow::paintEvent(QPaintEvent *)
{
    if (m_look != Look::panel)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::fillRoundedRect(p, rect(), kPanelRadius, panelColor(Theme::isDark(this)));
}

void StorageFolderRow::choose()
{
    QPointer<StorageFolderRow> self(this);
    m_chooser(window(), [self](const QString &path) {
        // A folder confirmed after the sheet went, or while work started meanwhile, changes nothing.
        if (self && self->m_viewModel.changeStorageFolder(path))
            emit self->folderChanged();
    });
}

void StorageFolderRow::updateButton()
{
    const bool can = m_viewModel.canChangeStorageFolder();
    m_change->setEnabled(can);
    // The text button keeps its look when disabled: dim it here, as a disabled button looks.
    m_change->setInk(can ? Ink::system(SystemColor::blue) : Ink::tertiary());
}
