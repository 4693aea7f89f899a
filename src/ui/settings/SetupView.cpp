/*
 * Builds the first-run wizard: a language switcher, progress dots, a StepArea holding four pages,
 * and a row with Back and the primary button. goTo is the one place that changes step. It moves
 * the dots and the pages together, shows Back from the second step on, and calls retranslate so
 * the primary text switches between Next and the last label. The system-audio page shows either an
 * "available" badge or a request panel; showSystemAudio picks one each time the permission service
 * reports a change. On the last page the primary button records setup as complete in AppSettings
 * and accepts the dialog.
 */
#include "ui/settings/SetupView.h"

#include "audio/PermissionService.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "ui/kit/AppIconView.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SymbolHalo.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"
#include "ui/settings/ProgressDots.h"
#include "ui/settings/StepArea.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// "chevron.left" and the text, in the secondary style: the wizard's Back.
class BackButton : public QAbstractButton
{
public:
    // m_focus is built with the button itself, and paintEvent asks it whether to draw the focus
    // ring. TabFocus means a mouse click does not move focus here.
    explicit BackButton(QWidget *parent) : QAbstractButton(parent), m_focus(this)
    {
        setFont(Fonts::font(TextStyle::subheadline));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    // The width is symbol, 4 spacing, text and 4 for the 2-pixel inset on each side. For example,
    // a 12 box and 40 of text give 60 wide. The height is the taller of text and symbol, plus 4.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        return {symbolBox() + kSpacing + metrics.horizontalAdvance(text()) + 4,
                qMax(metrics.height(), symbolBox()) + 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pressed button is drawn at 0.6 opacity to show the press.
        if (isDown())
            p.setOpacity(0.6);
        if (m_focus.showsRing())
            Paint::strokeRoundedRectInside(p, rect(), 4, KeyboardFocus::ringWidth, KeyboardFocus::ringColor(palette()));
        const QColor ink = Ink::secondary().resolve(palette());
        // The content is inset by 2 on each side, which matches the 4 added in sizeHint, so the
        // ring never overlaps the chevron or the text.
        const QRectF content = QRectF(rect()).adjusted(2, 2, -2, -2);
        // The chevron is centred vertically in the content; the text starts a spacing to its
        // right.
        const QRectF symbol(content.left(), content.center().y() - symbolBox() / 2.0, symbolBox(), symbolBox());
        Symbols::paint(p, symbol, u"chevron.left"_s, ink);
        p.setPen(ink);
        p.drawText(content.adjusted(symbolBox() + kSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr int kSpacing = 4;
    static int symbolBox() { return Symbols::boxFor(Fonts::pixelSize(TextStyle::caption2)); }
    KeyboardFocus m_focus;
};

// Word wrap lets long translations break into lines instead of widening the fixed-size sheet.
PlainLabel *centred(TextStyle style, std::optional<QFont::Weight> weight, const Ink &ink, QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    label->setTextStyle(style, weight);
    label->setInk(ink);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// A line of text led by a green check-circle, with the symbol sized to the text style. The text is
// set later.
SymbolLabel *checkedItem(TextStyle style, QWidget *parent)
{
    auto *item = new SymbolLabel(u"checkmark.circle.fill"_s, QString(), parent);
    item->setTextStyle(style);
    item->setInk(Ink::primary());
    item->setSymbolInk(Ink::system(SystemColor::green));
    item->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(style)));
    item->setSpacing(8);
    return item;
}

// The shared picture for the wizard pages: a 100-wide halo whose glow is the given colour at 12%
// opacity.
SymbolHalo::Look halo(const QColor &glow, const QString &symbol, int symbolSize)
{
    return {.diameter = 100, .glow = Theme::withOpacity(glow, 0.12), .symbol = symbol, .symbolSize = symbolSize};
}

}

SetupView::SetupView(RecorderViewModel &viewModel, PermissionService &permissions, QWidget *parent)
    : QDialog(parent),
      m_viewModel(viewModel),
      m_permissions(permissions),
      m_languageSwitcher(new LanguageSwitcher(this)),
      m_dots(new ProgressDots(stepCount, this)),
      m_steps(new StepArea(this)),
      m_back(new BackButton(this)),
      m_primary(new PrimaryButton(QString(), this))
{
    ScreenRoom::fixSize(this, fixedSize);
    m_back->setObjectName(u"back"_s);
    m_primary->setObjectName(u"primary"_s);
    m_primary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Padding, radius, symbol box and shadow give the primary button its look; its size policy is
    // Fixed.
    m_primary->setPadding({24, 10, 24, 10});
    m_primary->setCornerRadius(10);
    m_primary->setSpacing(6);
    m_primary->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)));
    m_primary->setShadow(Shadow{Theme::withOpacity(Theme::accentPurple(), 0.3), 8, {0, 4}});

    // The pages are added in step order, 0 to 3. goTo's indices, stepCount and the dots rely on
    // this order.
    m_steps->addPage(welcomeStep());
    m_steps->addPage(systemAudioStep());
    m_steps->addPage(storageStep());
    m_steps->addPage(finalStep());

    auto *topBar = new QHBoxLayout;
    topBar->setContentsMargins(24, 20, 24, 0);
    topBar->addStretch();
    topBar->addWidget(m_languageSwitcher);
    // The primary button keeps to the trailing edge, also while Back is away. The button's
    // visible edge stands 24 from the sheet's edges; its shadow lies in the margin.
    const QMargins shadow = m_primary->shadowRoom();
    auto *navigation = new QHBoxLayout;
    // The trailing and bottom margins subtract the shadow room. For example, a right room of 8
    // gives a margin of 16, so the visible edge still lands 24 in.
    navigation->setContentsMargins(24, 0, 24 - shadow.right(), 24 - shadow.bottom());
    navigation->addWidget(m_back);
    navigation->addStretch();
    navigation->addWidget(m_primary);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(topBar);
    layout->addSpacing(16);
    layout->addWidget(m_dots, 0, Qt::AlignHCenter);
    // The step sits midway between the dots and the navigation.
    layout->addWidget(m_steps, 1);
    layout->addLayout(navigation);

    // On step 0 this would ask for step -1, which goTo ignores; Back is hidden there anyway.
    connect(m_back, &QAbstractButton::clicked, this, [this] { goTo(m_currentStep - 1); });
    connect(m_primary, &QAbstractButton::clicked, this, &SetupView::primaryPressed);
    // The permission outcome can change while the wizard is open, so the system-audio page is
    // redrawn on each report.
    connect(&m_permissions, &PermissionService::screenCaptureGrantedChanged, this, &SetupView::showSystemAudio);
    // The dots are placed without animation, so the sheet opens with the first dot already wide
    // and filled.
    m_dots->setCurrent(0, false);
    goTo(0);
    // The signal only reports changes, so the starting permission state is applied once here.
    showSystemAudio();
    Retranslate::bind(this);
    // The pages are made after the navigation: Tab goes from the language on top through the
    // step's own controls to Back and Next at the bottom.
    TabOrder::chain(m_languageSwitcher->segments()
                    + QList<QWidget *>{m_checkAgain, m_storageRow->changeButton(), m_back, m_primary});
    // The wizard opens on its main action, so Return goes on; the language is a Tab away.
    m_primary->setFocus(Qt::OtherFocusReason);
}

// Reparents the title, description and picture into a new page and stacks them inside 48-pixel
// side margins. The page's layout is a QVBoxLayout, which the step builders later cast to and
// extend.
QWidget *SetupView::makeStep(QWidget *picture, PlainLabel *title, PlainLabel *description, TextStyle titleStyle)
{
    auto *step = new QWidget;
    title->setParent(step);
    title->setTextStyle(titleStyle, QFont::Bold);
    description->setParent(step);
    picture->setParent(step);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title);
    texts->addWidget(description);
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(48, 0, 48, 0);
    layout->setSpacing(24);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addLayout(texts);
    return step;
}

QWidget *SetupView::welcomeStep()
{
    m_welcomeTitle = centred(TextStyle::title, QFont::Bold, Ink::primary(), this);
    m_welcomeSubtitle = centred(TextStyle::body, std::nullopt, Ink::secondary(), this);
    // The welcome page shows the app icon at 96 inside a larger glow, instead of a SymbolHalo.
    auto *icon = new AppIconView(96,
                                 {.diameter = 120,
                                  .glow = Theme::withOpacity(Theme::accentPurple(), 0.15),
                                  .symbol = u"waveform.circle.fill"_s,
                                  .symbolSize = 56});
    return makeStep(icon, m_welcomeTitle, m_welcomeSubtitle, TextStyle::title);
}

QWidget *SetupView::systemAudioStep()
{
    m_audioTitle = centred(TextStyle::title2, QFont::Bold, Ink::primary(), this);
    m_audioDescription = centred(TextStyle::body, std::nullopt, Ink::secondary(), this);
    QWidget *step = makeStep(new SymbolHalo(halo(Theme::accentBlue(), u"speaker.wave.3.fill"_s, 40)), m_audioTitle,
                             m_audioDescription, TextStyle::title2);

    // The badge is parented to the page. showSystemAudio shows either the badge or m_audioRequest,
    // never both.
    m_audioBadge = checkedItem(TextStyle::subheadline, step);
    m_audioBadge->setObjectName(u"systemAudioAvailable"_s);
    m_audioBadge->setTextStyle(TextStyle::subheadline, QFont::Medium);
    m_audioBadge->setPadding({16, 10, 16, 10});
    m_audioBadge->setCapsule(Ink::system(SystemColor::green).opacity(0.1));
    m_audioBadge->setCornerRadius(10);

    m_audioRequest = new QWidget(step);
    m_checkAgain = new PrimaryButton(QString(), m_audioRequest);
    m_checkAgain->setObjectName(u"checkAgain"_s);
    m_checkAgain->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_checkAgain->setFont(Fonts::font(TextStyle::subheadline, QFont::DemiBold));
    m_checkAgain->setPadding({24, 10, 24, 10});
    m_checkAgain->setCornerRadius(10);
    m_checkAgain->setLeadingSymbol(u"lock.shield.fill"_s);
    m_audioHint = centred(TextStyle::caption, std::nullopt, Ink::tertiary(), m_audioRequest);
    m_audioHint->setObjectName(u"systemAudioHint"_s);
    auto *request = new QVBoxLayout(m_audioRequest);
    request->setContentsMargins(0, 0, 0, 0);
    request->setSpacing(12);
    request->addWidget(m_checkAgain, 0, Qt::AlignHCenter);
    request->addWidget(m_audioHint);

    // This cast is valid because makeStep installed a QVBoxLayout on the page.
    auto *layout = static_cast<QVBoxLayout *>(step->layout());
    layout->addWidget(m_audioBadge, 0, Qt::AlignHCenter);
    layout->addWidget(m_audioRequest);
    // The check's outcome arrives through the permission service, which redraws this step.
    connect(m_checkAgain, &QAbstractButton::clicked, this, [this] { m_permissions.checkScreenCapture(); });
    return step;
}

QWidget *SetupView::storageStep()
{
    m_storageTitle = centred(TextStyle::title2, QFont::Bold, Ink::primary(), this);
    m_storageDescription = centred(TextStyle::body, std::nullopt, Ink::secondary(), this);
    QWidget *step = makeStep(new SymbolHalo(halo(Theme::accentBlue(), u"folder.circle.fill"_s, 48)), m_storageTitle,
                             m_storageDescription, TextStyle::title2);
    m_storageRow = new StorageFolderRow(m_viewModel, StorageFolderRow::Look::panel, step);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(32, 0, 32, 0);
    row->addWidget(m_storageRow);
    static_cast<QVBoxLayout *>(step->layout())->addLayout(row);
    return step;
}

QWidget *SetupView::finalStep()
{
    m_finalTitle = centred(TextStyle::title2, QFont::Bold, Ink::primary(), this);
    m_finalDescription = centred(TextStyle::body, std::nullopt, Ink::secondary(), this);
    QWidget *step = makeStep(new SymbolHalo(halo(Theme::accentPurple(), u"key.fill"_s, 36)), m_finalTitle,
                             m_finalDescription, TextStyle::title2);
    auto *features = new QVBoxLayout;
    features->setContentsMargins(32, 0, 32, 0);
    features->setSpacing(12);
    // Three rows are made, to match the three feature names that retranslate assigns by index.
    for (int i = 0; i < 3; ++i) {
        SymbolLabel *item = checkedItem(TextStyle::subheadline, step);
        m_features.append(item);
        features->addWidget(item, 0, Qt::AlignHCenter);
    }
    static_cast<QVBoxLayout *>(step->layout())->addLayout(features);
    return step;
}

void SetupView::setFolderChooser(StorageFolderRow::Chooser chooser)
{
    m_storageRow->setChooser(std::move(chooser));
}

QAbstractButton *SetupView::backButton() const
{
    return m_back;
}

void SetupView::retranslate()
{
    setWindowTitle(L10n::welcomeTitle());
    m_welcomeTitle->setText(L10n::welcomeTitle());
    m_welcomeSubtitle->setText(L10n::welcomeSubtitle());
    m_audioTitle->setText(L10n::systemAudio());
    m_audioDescription->setText(L10n::systemAudioDescription());
    m_audioBadge->setText(L10n::systemAudioAvailable());
    m_checkAgain->setText(L10n::checkAgain());
    // The button has a Fixed size policy, so its geometry must be refreshed after the text changes
    // its size hint.
    m_checkAgain->updateGeometry();
    m_audioHint->setText(L10n::systemAudioHint());
    m_storageTitle->setText(L10n::storageStepTitle());
    m_storageDescription->setText(L10n::storageStepSubtitle());
    m_finalTitle->setText(L10n::allSet());
    m_finalDescription->setText(L10n::allSetDescription());
    const QStringList features{L10n::transcription(), L10n::aiSummary(), L10n::exportFeature()};
    for (int i = 0; i < m_features.size(); ++i)
        m_features[i]->setText(features[i]);
    m_back->setText(L10n::back());
    m_back->updateGeometry();
    // The last step's primary text is letsGo; every earlier step shows next.
    const bool last = m_currentStep >= stepCount - 1;
    m_primary->setText(last ? L10n::letsGo() : L10n::next());
    m_primary->updateGeometry();
}

void SetupView::goTo(int step)
{
    // Steps outside 0 to stepCount - 1 are ignored, which keeps Back on the first page and Next on
    // the last harmless.
    if (step < 0 || step >= stepCount)
        return;
    // Entering the same step again, as the constructor's goTo(0) does, changes nothing visibly and
    // is not animated.
    const bool animated = step != m_currentStep;
    m_currentStep = step;
    m_back->setVisible(step >= 1);
    // The arrow symbol means more steps follow; the checkmark marks the finishing step.
    m_primary->setTrailingSymbol(step < stepCount - 1 ? u"arrow.right"_s : u"checkmark"_s);
    m_dots->setCurrent(step, animated);
    m_steps->setCurrent(step, animated);
    // Rerun so the primary text follows the new step.
    retranslate();
}

void SetupView::primaryPressed()
{
    if (m_currentStep < stepCount - 1) {
        goTo(m_currentStep + 1);
        return;
    }
    // The completion flag is written before accept(), so it is already stored when the dialog
    // reports that it was accepted.
    AppSettings::shared().setHasCompletedSetup(true);
    accept();
}

void SetupView::showSystemAudio()
{
    // The request panel shows only while the grant is missing, so it disappears once a later check
    // reports the grant.
    const bool available = m_permissions.screenCaptureGranted();
    m_audioBadge->setVisible(available);
    m_audioRequest->setVisible(!available);
}
