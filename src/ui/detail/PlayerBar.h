#pragma once

#include <QIcon>
#include <QLocale>
#include <QWidget>

#include <array>

class AudioPlayerService;
class ErrorCaption;
class PlainLabel;
class QAction;
class QMenu;
class QToolButton;
class SymbolButton;

// The strip that plays the recording: a track that seeks on press and drag, then the elapsed
// time, skip back, play/pause, skip forward, the rate menu and the length; between the buttons
// and the rate menu, why the audio cannot be played when it cannot. It shows only what the
// player publishes and keeps no state of its own. Tab goes through the track (where the arrows
// seek by keySeekSeconds, Home and End to the start and the end) and the buttons, left to right.
class PlayerBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr double skipSeconds = 15;
    static constexpr double keySeekSeconds = 5;
    static constexpr std::array<double, 6> rates{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

    explicit PlayerBar(AudioPlayerService &player, QWidget *parent = nullptr);

    // "1x", "0.75x", "1.2x" for 1.25 (two significant digits, as C's printf rounds), with the
    // locale's decimal separator: the system's, unless the application chose another.
    static QString rateText(double rate, const QLocale &locale = QLocale());
    // Whether the menu entry for rate carries the check mark at the player's rate.
    static bool isCurrentRate(float playbackRate, double rate);
    // Where the rate menu opens (global coordinates): under the button and inside the window.
    static QPoint rateMenuPosition(const QRect &button, const QSize &menu, const QRect &window);
    // Where a press at x on a track of the given width seeks, as a fraction of the length.
    static double seekFraction(double x, double width);
    // The accent fill's width on a track of the given width.
    static double fillWidth(double width, double progress);

    QToolButton *rateButton() const { return m_rate; }
    QMenu *rateMenu() const { return m_rateMenu; }
    ErrorCaption *errorCaption() const { return m_error; }
    QList<QAction *> rateActions() const { return m_rateActions; }
    // Whether the entry shows the check mark after its text.
    bool isRateMarked(qsizetype index) const;

    // The controls show symbols and numbers only: their names for assistive technology.
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshTime();
    void refreshPlaying();
    void refreshRate();
    void refreshError();
    void openRateMenu();

    AudioPlayerService &m_player;
    QWidget *m_track;
    PlainLabel *m_elapsed;
    PlainLabel *m_total;
    SymbolButton *m_back;
    QWidget *m_playPause;
    SymbolButton *m_forward;
    ErrorCaption *m_error;
    QToolButton *m_rate;
    QIcon m_markIcon;
    QMenu *m_rateMenu;
    QList<QAction *> m_rateActions;
};
