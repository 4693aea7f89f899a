/*
 * Builds one table row from its own copy of an AdminUser: four label cells placed by columns(),
 * then the edit button, whose click emits editRequested with that copy. columns() is static, so
 * the header row can give its labels the same widths, alignments and spacing and line up with
 * every row. paintEvent fills the whole row with a faint rounded backdrop, white on dark themes
 * and black on light ones.
 */
#include "ui/admin/UserRow.h"

#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

UserRow::UserRow(const AdminUser &user, QWidget *parent)
    : QWidget(parent),
      m_user(user),
      m_edit(new SymbolButton(u"pencil.circle"_s, Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)),
                              Ink::fixed(Theme::accentPurple()), this))
{
    setObjectName(u"userRow"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *name = new PlainLabel(user.name, TextStyle::caption, this);
    name->setObjectName(u"name"_s);
    name->setTextStyle(TextStyle::caption, QFont::Medium);
    auto *email = new PlainLabel(user.email, TextStyle::caption, this);
    email->setObjectName(u"email"_s);
    email->setInk(Ink::secondary());
    // Without eliding, a long name or address would be cut off mid-glyph at its fixed column width
    // instead of ending in an ellipsis.
    for (PlainLabel *label : {name, email})
        label->setElideMode(Qt::ElideRight);
    auto *role = new PlainLabel(roleText(user), TextStyle::caption, this);
    role->setObjectName(u"role"_s);
    role->setInk(roleInk(user));
    // Plain decimal digits, without grouping.
    auto *recordings = new PlainLabel(QString::number(user.recordings_count), TextStyle::caption, this);
    recordings->setObjectName(u"recordings"_s);
    recordings->setFont(Fonts::monospaced(recordings->font()));
    m_edit->setObjectName(u"edit"_s);
    // Every row has the same symbol: the description says whose it is.
    m_edit->setAccessibleDescription(user.name);
    // The accessible name follows the current language, while the description names the user.
    Retranslate::bind(m_edit, [edit = m_edit] { edit->setAccessibleName(L10n::editUser()); });

    QHBoxLayout *layout = columns(this, {name, email, role, recordings}, QMargins(12, 8, 12, 8));
    layout->addWidget(m_edit);
    // m_user is the copy taken at construction, so the signal carries the data of the load that
    // built the row.
    connect(m_edit, &SymbolButton::clicked, this, [this] { emit editRequested(m_user); });
}

QString UserRow::roleText(const AdminUser &user)
{
    return user.isAdmin() ? L10n::adminRole() : L10n::userRole();
}

Ink UserRow::roleInk(const AdminUser &user)
{
    return user.isAdmin() ? Ink::system(SystemColor::orange) : Ink::secondary();
}

QHBoxLayout *UserRow::columns(QWidget *row, const std::array<PlainLabel *, 4> &cells, const QMargins &padding)
{
    // Widths and alignments by position, so cells must come as name, e-mail, role, recordings.
    const std::array<std::pair<int, Qt::Alignment>, 4> kinds{{{nameWidth, Qt::AlignLeft},
                                                              {emailWidth, Qt::AlignLeft},
                                                              {roleWidth, Qt::AlignHCenter},
                                                              {recordingsWidth, Qt::AlignHCenter}}};
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(padding);
    layout->setSpacing(spacing);
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i]->setAlignment(kinds[i].second | Qt::AlignVCenter);
        // The four cells take 140 + 200 + 60 + 50 = 450 px plus three gaps of 8, 474 px in all;
        // the stretch after them pushes anything added later, the edit button here, to the right
        // edge.
        cells[i]->setFixedWidth(kinds[i].first);
        layout->addWidget(cells[i]);
    }
    layout->addStretch();
    return layout;
}

void UserRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = Theme::isDark(this) ? Theme::withOpacity(Qt::white, 0.03) : Theme::withOpacity(Qt::black, 0.02);
    Paint::fillRoundedRect(p, QRectF(rect()), 6, fill);
}
