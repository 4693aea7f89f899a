/*
 * Builds the settings sheet as a scrolling column of cards under a header, and wires each control
 * straight to AppSettings::shared(). The texts, the picker segments and each control's stored
 * value are filled in by retranslate, which Retranslate::bind ties to the sheet. The first show
 * starts the update check and a storage measurement. Later folder changes from the view model
 * start a new measurement only after that first show, and only when the folder differs from the
 * one last measured. measureStorage runs the folder walk through runBlocking and discards a result
 * whose folder is no longer the one being measured.
 */
#include "ui/settings/SettingsView.h"

#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/SettingsCard.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/TextButton.h"
#include "ui/settings/UpdateCard.h"
#include "workflow/RecorderViewModel.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The cards' distance from each other and from the scroll area's edges.
constexpr int kCardGap = 20;

// A card heading with a symbol beside the text. The symbol box is sized from the subheadline pixel
// size, so the glyph matches the text. The text starts empty and retranslate fills it.
SymbolLabel *cardTitle(const QString &symbol, QFont::Weight weight, QWidget *parent)
{
    auto *title = new SymbolLabel(symbol, QString(), parent);
    title->setTextStyle(TextStyle::subheadline, weight);
    title->setInk(Ink::primary());
    title->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::subheadline)));
    title->setSpacing(6);
    return title;
}

// A caption label whose ink follows the given hierarchy level; the weight is optional.
PlainLabel *caption(Hierarchy level, QWidget *parent, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto *label = new PlainLabel(parent);
    label->setTextStyle(TextStyle::caption, weight);
    label->setInk(Ink::style(level));
    return label;
}

// The object name lets the toggle be found by name. Its text is set later by retranslate.
QCheckBox *toggle(const char *name, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFont(Fonts::font(TextStyle::caption));
    // Return toggles it as Space does; the style draws its ring.
    new KeyboardFocus(box);
    return box;
}

// Zero margins, so nested stacks line up with the card's content edge and only the spacing
// separates rows.
QVBoxLayout *stack(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Returns the position of value in all. When the value is absent it returns N, for example 3 for
// an array of three.
template<typename Value, size_t N>
int indexOf(const std::array<Value, N> &all, Value value)
{
    return int(std::find(all.begin(), all.end(), value) - all.begin());
}

}

SettingsView::SettingsView(RecorderViewModel &viewModel, APIService &api, QWidget *parent)
    : QDialog(parent),
      m_viewModel(viewModel),
      m_header(new SheetHeader(TextStyle::title2, QMargins(24, 20, 24, 16), this)),
      m_languageSwitcher(new LanguageSwitcher(this)),
      m_languageTitle(cardTitle(u"globe"_s, QFont::Medium, this)),
      m_storageTitle(cardTitle(u"folder.fill"_s, QFont::DemiBold, this)),
      m_storageRow(new StorageFolderRow(viewModel, StorageFolderRow::Look::plain, this)),
      m_usageCaption(caption(Hierarchy::tertiary, this)),
      m_usage(caption(Hierarchy::secondary, this, QFont::Medium)),
      m_audioTitle(cardTitle(u"waveform"_s, QFont::DemiBold, this)),
      m_audioSourceCaption(caption(Hierarchy::secondary, this)),
      m_audioSource(new SegmentedControl({}, SegmentedControl::Look::picker, this)),
      m_transcriptionCaption(caption(Hierarchy::secondary, this)),
      m_transcriptionLanguage(new SegmentedControl({}, SegmentedControl::Look::picker, this)),
      m_automationTitle(cardTitle(u"bolt.fill"_s, QFont::DemiBold, this)),
      m_autoTranscribe(toggle("autoTranscribe", this)),
      m_autoSummarize(toggle("autoSummarize", this)),
      m_updateCard(new UpdateCard(api, this))
{
    // Sizing happens before any content is added.
    ScreenRoom::fixSize(this, fixedSize);
    m_usage->setObjectName(u"storageUsage"_s);
    m_audioSource->setObjectName(u"audioSource"_s);
    m_transcriptionLanguage->setObjectName(u"transcriptionLanguage"_s);
    // Settings are written as they change, so rejecting the dialog through the close button loses
    // nothing.
    connect(m_header->closeButton(), &SymbolButton::clicked, this, &QDialog::reject);

    auto *languageCard = new SettingsCard;
    auto *language = new QHBoxLayout;
    language->setContentsMargins(0, 0, 0, 0);
    language->addWidget(m_languageTitle);
    language->addStretch();
    language->addWidget(m_languageSwitcher);
    languageCard->contentLayout()->addLayout(language);

    auto *storageCard = new SettingsCard;
    auto *usage = new QHBoxLayout;
    usage->addWidget(m_usageCaption);
    usage->addWidget(m_usage);
    usage->addStretch();
    QVBoxLayout *storage = stack(12);
    storage->addWidget(m_storageTitle);
    storage->addWidget(m_storageRow);
    storage->addLayout(usage);
    storageCard->contentLayout()->addLayout(storage);

    auto *audioCard = new SettingsCard;
    QVBoxLayout *source = stack(6);
    source->addWidget(m_audioSourceCaption);
    source->addWidget(m_audioSource);
    QVBoxLayout *transcription = stack(6);
    transcription->addWidget(m_transcriptionCaption);
    transcription->addWidget(m_transcriptionLanguage);
    QVBoxLayout *audio = stack(16);
    audio->addWidget(m_audioTitle);
    audio->addLayout(source);
    audio->addLayout(transcription);
    audioCard->contentLayout()->addLayout(audio);

    auto *automationCard = new SettingsCard;
    QVBoxLayout *automation = stack(12);
    automation->addWidget(m_automationTitle);
    automation->addWidget(m_autoTranscribe);
    automation->addWidget(m_autoSummarize);
    automationCard->contentLayout()->addLayout(automation);

    // The cards paint their shadows inside their own rectangles: the room comes off the gaps.
    const QMargins room = SettingsCard::shadowRoom();
    auto *cards = new QWidget;
    auto *column = new QVBoxLayout(cards);
    // For example, with a room of 6 on every side the margins become 14 and the spacing 8. Adding
    // the 6 below one card and the 6 above the next, the visible edges stand 20 apart and 20 from
    // the scroll area.
    column->setContentsMargins(kCardGap - room.left(), kCardGap - room.top(), kCardGap - room.right(),
                               kCardGap - room.bottom());
    column->setSpacing(kCardGap - room.top() - room.bottom());
    for (SettingsCard *card :
         {languageCard, storageCard, audioCard, automationCard, static_cast<SettingsCard *>(m_updateCard)})
        column->addWidget(card);
    // The stretch keeps the cards at the top when the viewport is taller than the column.
    column->addStretch();
    auto *scroll = new ColumnScrollArea(cards, this);
    // Every card has a control that takes the focus and is scrolled into view: the view needs none.
    scroll->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(new Hairline(this));
    layout->addWidget(scroll, 1);

    // Segment indices match the array positions, because retranslate builds the segments from the
    // same allAudioSources array in order.
    connect(m_audioSource, &SegmentedControl::activated, this,
            [](int index) { AppSettings::shared().setAudioSource(allAudioSources[size_t(index)]); });
    connect(m_transcriptionLanguage, &SegmentedControl::activated, this, [](int index) {
        AppSettings::shared().setTranscriptionLanguage(allTranscriptionLanguages[size_t(index)]);
    });
    // Uses clicked and not toggled. setChecked in retranslate does not emit clicked, so showing
    // the stored value never writes it back.
    connect(m_autoTranscribe, &QCheckBox::clicked, this, [](bool on) { AppSettings::shared().setAutoTranscribe(on); });
    connect(m_autoSummarize, &QCheckBox::clicked, this, [](bool on) { AppSettings::shared().setAutoSummarize(on); });
    // Folder changes from elsewhere, for example from the storage row, refresh the usage figure
    // through this connection.
    connect(&viewModel, &RecorderViewModel::storageFolderChanged, this, &SettingsView::storageFolderMayHaveChanged);
    Retranslate::bind(this);

    // The pickers make their segments once their texts are known, at the end of the chain: Tab
    // goes down the sheet as it reads, from the close button at the top.
    TabOrder::chain(QList<QWidget *>{m_header->closeButton()} + m_languageSwitcher->segments()
                    + QList<QWidget *>{m_storageRow->changeButton()} + m_audioSource->segments()
                    + m_transcriptionLanguage->segments() + QList<QWidget *>{m_autoTranscribe, m_autoSummarize});
}

void SettingsView::setFolderChooser(StorageFolderRow::Chooser chooser)
{
    m_storageRow->setChooser(std::move(chooser));
}

QString SettingsView::storageUsage() const
{
    return m_usage->text();
}

// Static, so the title can be built without a sheet.
QString SettingsView::audioCardTitle()
{
    return L10n::audio() + u" & "_s + L10n::transcription();
}

void SettingsView::retranslate()
{
    m_header->setTitle(L10n::settings());
    setWindowTitle(m_header->title());
    m_languageTitle->setText(L10n::appLanguageLabel());
    m_storageTitle->setText(L10n::storageLocation());
    m_usageCaption->setText(L10n::storageUsage());
    m_audioTitle->setText(audioCardTitle());
    m_audioSourceCaption->setText(L10n::audioSource());
    m_transcriptionCaption->setText(L10n::language());
    m_automationTitle->setText(L10n::automation());

    // Besides the texts, this reselects each control's stored value, so the controls also show the
    // current settings after every retranslation.
    AppSettings &settings = AppSettings::shared();
    QStringList sources;
    for (AudioSource source : allAudioSources)
        sources << displayName(source);
    // The texts must be set before setCurrentIndex, so that the index refers to segments that
    // exist.
    m_audioSource->setTexts(sources);
    m_audioSource->setCurrentIndex(indexOf(allAudioSources, settings.audioSource()));
    QStringList languages;
    for (TranscriptionLanguage language : allTranscriptionLanguages)
        languages << displayName(language);
    m_transcriptionLanguage->setTexts(languages);
    m_transcriptionLanguage->setCurrentIndex(indexOf(allTranscriptionLanguages, settings.transcriptionLanguage()));
    m_autoTranscribe->setText(L10n::autoTranscribeLabel());
    m_autoTranscribe->setChecked(settings.autoTranscribe());
    m_autoSummarize->setText(L10n::autoSummarizeLabel());
    m_autoSummarize->setChecked(settings.autoSummarize());
}

// The dialog can be shown again after it is hidden. m_shown limits the update check and the
// measurement to the first show.
void SettingsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_updateCard->checkUpdate();
    measureStorage();
}

void SettingsView::storageFolderMayHaveChanged()
{
    // Before the first show this does nothing, because showEvent will measure then. A notice for
    // the same folder does not restart the walk.
    if (m_shown && m_viewModel.storageFolder() != m_measuredFolder)
        measureStorage();
}

// A QCoro task that the callers start without awaiting, so it runs on after they return.
QCoro::Task<> SettingsView::measureStorage()
{
    // The sheet may be destroyed while the walk runs. The QPointer is checked after the await
    // before any member is touched.
    QPointer<SettingsView> self(this);
    const QString folder = m_viewModel.storageFolder();
    // Recorded before awaiting, so that a later call overwrites it. Suppose A is measured, the
    // folder becomes B, and B starts measuring. When A finishes, m_measuredFolder is B and A's
    // figure is dropped.
    m_measuredFolder = folder;
    // The old figure is cleared so it does not stay up during the walk. storageUsage() reads empty
    // until the result arrives.
    m_usage->clear();
    // Walking a large folder blocks on the disk: never on the pool that painting waits for.
    auto measuring = runBlocking([folder] { return StorageService::folderSizeFormatted(folder); });
    // Execution resumes here, back in the coroutine, once the blocking call has produced the
    // formatted size.
    const QString figure = co_await measuring;
    if (self && m_measuredFolder == folder)
        m_usage->setText(figure);
}
