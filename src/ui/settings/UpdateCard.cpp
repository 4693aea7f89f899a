/*
 * The card reduces a handful of flags and the optional offer to one Status by precedence, and
 * showStatus() makes the row show only that status's widgets. checkUpdate() sets the checking
 * flag, awaits the backend, records the answer or the failure, and shows the status again.
 * openDownload() tries the browser; if that fails, it fills the note's address field and arms a
 * reveal. The event filter then watches the note's moves and resizes and queues
 * revealOpenFailure(), which scrolls the nearest scroll area until the whole note shows.
 */
#include "ui/settings/UpdateCard.h"

#include "backend/APIService.h"
#include "model/L10n.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/LinkOpener.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// White caption text on an accent-purple capsule: the download link.
class CapsuleLink : public QAbstractButton
{
public:
    explicit CapsuleLink(QWidget *parent) : QAbstractButton(parent), m_focus(this)
    {
        setFont(Fonts::font(TextStyle::caption, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // Outside the capsule, a gap away, where it stands apart from the purple and the card.
        m_focus.drawRingOutside(1e4, [] { return QList<QColor>{Theme::accentPurple()}; });
    }

    // Twelve pixels of padding on each side and four above and below the text, so a 60 px wide
    // label in a 16 px high font gives 84 by 24; with the fixed size policy and a minimum equal to
    // the hint, a layout never squeezes the capsule.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pressed link dims capsule and text together to 70% rather than changing colour.
        if (isDown())
            p.setOpacity(0.7);
        Paint::fillCapsule(p, rect(), Theme::accentPurple());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    KeyboardFocus m_focus;
};

// Builds the caption-sized symbol line in a system colour that the failure and up-to-date lines
// share; their texts come later, from retranslate().
SymbolLabel *statusLine(const QString &symbol, SystemColor color, QWidget *parent)
{
    auto *line = new SymbolLabel(symbol, QString(), parent);
    line->setTextStyle(TextStyle::caption);
    line->setInk(Ink::system(color));
    line->setSpacing(4);
    return line;
}

}

// The offer line and its link are children of m_offer, so hiding m_offer hides both at once; the
// note's line and address field belong to m_openFailure in the same way.
UpdateCard::UpdateCard(APIService &api, QWidget *parent)
    : SettingsCard(parent),
      m_api(api),
      m_title(new SymbolLabel(u"arrow.down.circle.fill"_s, L10n::updates(), this)),
      m_versionCaption(new PlainLabel(this)),
      m_version(new PlainLabel(this)),
      m_spinner(new Spinner(this)),
      m_offer(new QWidget(this)),
      m_offerLine(new PlainLabel(m_offer)),
      m_download(new CapsuleLink(m_offer)),
      m_failureLine(statusLine(u"exclamationmark.triangle.fill"_s, SystemColor::orange, this)),
      m_upToDate(statusLine(u"checkmark.circle.fill"_s, SystemColor::green, this)),
      m_check(new TextButton(QString(), this)),
      m_openFailure(new QWidget(this)),
      m_openFailureLine(new PlainLabel(m_openFailure)),
      m_address(new FieldEdit(m_openFailure))
{
    setObjectName(u"updateCard"_s);
    m_title->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
    m_title->setInk(Ink::primary());
    m_title->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::subheadline)));
    m_title->setSpacing(6);
    m_versionCaption->setTextStyle(TextStyle::caption);
    m_versionCaption->setInk(Ink::secondary());
    m_version->setObjectName(u"installedVersion"_s);
    m_version->setFont(Fonts::monospaced(Fonts::font(TextStyle::caption, QFont::Medium)));
    m_offerLine->setObjectName(u"updateOffer"_s);
    m_offerLine->setTextStyle(TextStyle::caption, QFont::Medium);
    m_offerLine->setInk(Ink::fixed(Theme::accentPurple()));
    m_offerLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_download->setObjectName(u"download"_s);
    m_failureLine->setObjectName(u"updateFailed"_s);
    m_upToDate->setObjectName(u"upToDate"_s);
    m_check->setObjectName(u"checkUpdate"_s);
    m_check->setTextStyle(TextStyle::caption, QFont::Medium);
    m_check->setInk(Ink::system(SystemColor::blue));

    m_openFailure->setObjectName(u"downloadNotOpened"_s);
    m_openFailureLine->setTextStyle(TextStyle::caption);
    m_openFailureLine->setInk(Ink::secondary());
    m_openFailureLine->setWordWrap(true);
    // Outside text, shown as it stands, to select and copy.
    m_address->setObjectName(u"downloadAddress"_s);
    m_address->setReadOnly(true);
    m_address->setFont(Fonts::font(TextStyle::caption));
    // The ground is asked for each time, from the current appearance, instead of being fixed when
    // the card is built.
    m_address->setGround([this] { return SettingsCard::look(Theme::isDark(this)).fill; });
    // The filter lets eventFilter() see the note's moves and resizes, which come once the sheet
    // has laid the note out.
    m_openFailure->installEventFilter(this);
    auto *failure = new QVBoxLayout(m_openFailure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    failure->addWidget(m_openFailureLine);
    failure->addWidget(m_address);

    auto *offer = new QVBoxLayout(m_offer);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(4);
    offer->addWidget(m_offerLine, 0, Qt::AlignRight);
    offer->addWidget(m_download, 0, Qt::AlignRight);

    auto *installed = new QVBoxLayout;
    installed->setSpacing(2);
    installed->addWidget(m_versionCaption);
    installed->addWidget(m_version);
    auto *row = new QHBoxLayout;
    row->addLayout(installed);
    row->addStretch();
    row->addWidget(m_spinner);
    row->addWidget(m_offer);
    row->addWidget(m_failureLine);
    row->addWidget(m_upToDate);
    // The same button starts the first check and retries a failed one, beside its line.
    row->addWidget(m_check);

    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(m_title);
    column->addLayout(row);
    column->addWidget(m_openFailure);
    contentLayout()->addLayout(column);

    // The returned task is dropped; the coroutine goes on by itself until the answer comes.
    connect(m_check, &TextButton::clicked, this, [this] { checkUpdate(); });
    connect(m_download, &QAbstractButton::clicked, this, &UpdateCard::openDownload);
    showStatus();
    Retranslate::bind(this);
}

// Checking wins, so a new check shows the spinner even over an old offer. An offer beats a
// failure: a failed recheck keeps m_updateAvailable, so the earlier offer stays in view. A failure
// beats up-to-date, so an earlier "Up to date" gives way to the failure line.
UpdateCard::Status UpdateCard::status() const
{
    if (m_isChecking)
        return Status::checking;
    if (m_updateAvailable)
        return Status::offer;
    if (m_checkFailed)
        return Status::failed;
    if (m_updateChecked)
        return Status::upToDate;
    return Status::idle;
}

QAbstractButton *UpdateCard::downloadLink() const
{
    // isHidden() reads the widget's own hidden flag, so the answer holds even while the card
    // itself is not on screen.
    return status() == Status::offer && !m_download->isHidden() ? m_download : nullptr;
}

QWidget *UpdateCard::unopenedAddress() const
{
    return m_openFailure->isHidden() ? nullptr : m_address;
}

QCoro::Task<> UpdateCard::checkUpdate()
{
    // The card may be destroyed while the request is awaited; after the await, no member is
    // touched unless this pointer is still set.
    QPointer<UpdateCard> self(this);
    m_isChecking = true;
    // The offer that comes may be another: its link has not been tried.
    m_openFailed = false;
    showStatus();
    std::optional<AppVersion> latest;
    bool failed = false;
    try {
        auto request = m_api.checkForUpdate();
        latest = co_await request;
    } catch (...) {
        // What went wrong is not shown: only that the check failed.
        failed = true;
    }
    if (!self)
        co_return;
    // A failure leaves the earlier offer and m_updateChecked as they were. A success replaces the
    // offer, possibly with nothing, which clears an old offer when no newer build is offered.
    if (failed) {
        m_checkFailed = true;
    } else {
        m_updateAvailable = latest;
        m_updateChecked = true;
        m_checkFailed = false;
    }
    m_isChecking = false;
    showStatus();
}

QString UpdateCard::installedVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"1.0.0"_s : version;
}

void UpdateCard::retranslate()
{
    m_versionCaption->setText(L10n::currentVersion());
    m_version->setText(installedVersion());
    m_upToDate->setText(L10n::upToDate());
    m_failureLine->setText(L10n::updateCheckFailed());
    m_check->setText(L10n::check());
    m_check->updateGeometry();
    m_download->setText(L10n::download());
    m_download->updateGeometry();
    m_openFailureLine->setText(L10n::browserNotOpened());
    m_address->setAccessibleName(L10n::browserNotOpened());
    // The offer line carries the offered version, so it is rebuilt in the new language only while
    // an offer exists.
    if (m_updateAvailable)
        m_offerLine->setText(L10n::updateAvailable(m_updateAvailable->version));
}

void UpdateCard::showStatus()
{
    const Status now = status();
    m_spinner->setVisible(now == Status::checking);
    m_offer->setVisible(now == Status::offer);
    m_failureLine->setVisible(now == Status::failed);
    m_upToDate->setVisible(now == Status::upToDate);
    m_check->setVisible(now == Status::failed || now == Status::idle);
    // The link inside the offer hides when the offer has no address, or when LinkOpener finds no
    // web address in it; the offer line still shows.
    if (m_updateAvailable) {
        m_offerLine->setText(L10n::updateAvailable(m_updateAvailable->version));
        m_download->setVisible(LinkOpener::webAddress(m_updateAvailable->download_url.value_or(QString())).has_value());
    }
    // The note needs both a failed last press and a link that is still offered; a new check clears
    // m_openFailed first.
    m_openFailure->setVisible(m_openFailed && downloadLink());
}

void UpdateCard::openDownload()
{
    // Without an offer or its address, a press does nothing.
    if (!m_updateAvailable || !m_updateAvailable->download_url)
        return;
    const QString address = *m_updateAvailable->download_url;
    // Without a browser the press would do nothing to be seen: the address is offered to copy.
    m_openFailed = !LinkOpener::open(address);
    m_address->setText(address);
    // The cursor is moved back to the start so that a long address shows from its beginning rather
    // than its end.
    m_address->setCursorPosition(0);
    // A successful open clears the reveal, so a note that has gone does not scroll the sheet
    // later.
    m_revealOpenFailure = m_openFailed;
    showStatus();
}

bool UpdateCard::eventFilter(QObject *watched, QEvent *event)
{
    // The note comes below the link, maybe below the sheet's edge: once the sheet has laid it out
    // and grown its scroll range (the range follows the layout), the view goes to it.
    const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    // The call is queued so that it runs after this event has been handled and the scroll range
    // has grown; each move or resize queues one call, and the ones that come after the reveal has
    // ended return at once.
    if (watched == m_openFailure && placed && m_revealOpenFailure)
        QMetaObject::invokeMethod(this, &UpdateCard::revealOpenFailure, Qt::QueuedConnection);
    return SettingsCard::eventFilter(watched, event);
}

void UpdateCard::revealOpenFailure()
{
    if (!m_revealOpenFailure || m_openFailure->isHidden())
        return;
    // Down to the card's own bottom edge, below which nothing of the sheet follows.
    const int below = height() - m_openFailure->mapTo(this, QPoint(0, m_openFailure->height())).y();
    // Only the nearest scroll area above the card is used; without one, nothing scrolls.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            area->ensureWidgetVisible(m_openFailure, 0, qMax(0, below));
            break;
        }
    }
    // While any part of the note is still clipped, the flag stays set and the next move or resize
    // tries again; once the whole note shows, the reveal ends.
    m_revealOpenFailure = m_openFailure->visibleRegion() != QRegion(m_openFailure->rect());
}
