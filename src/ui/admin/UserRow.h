#pragma once

#include "backend/AdminUser.h"
#include "ui/kit/Ink.h"

#include <QWidget>

#include <array>

class PlainLabel;
class QHBoxLayout;
class SymbolButton;

// One row of the admin panel's user table: name, e-mail address, role and recordings in columns
// of fixed width, then the button that opens the user for editing. Names and addresses are shown
// as plain text on one line, cut at the end where they do not fit.
class UserRow : public QWidget
{
    Q_OBJECT

public:
    // The columns, shared with the table's header row.
    static constexpr int nameWidth = 140;
    static constexpr int emailWidth = 200;
    static constexpr int roleWidth = 60;
    static constexpr int recordingsWidth = 50;
    static constexpr int spacing = 8;

    explicit UserRow(const AdminUser &user, QWidget *parent = nullptr);

    const AdminUser &user() const { return m_user; }
    SymbolButton *editButton() const { return m_edit; }

    // "Admin" in orange exactly for the role "admin"; any other role reads "User" in the
    // secondary style.
    static QString roleText(const AdminUser &user);
    static Ink roleInk(const AdminUser &user);

    // A row of four cells of the columns' widths and alignments, padded as given.
    static QHBoxLayout *columns(QWidget *row, const std::array<PlainLabel *, 4> &cells, const QMargins &padding);

signals:
    void editRequested(const AdminUser &user);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdminUser m_user;
    SymbolButton *m_edit;
};
