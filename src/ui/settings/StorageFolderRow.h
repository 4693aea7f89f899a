#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class PlainLabel;
class RecorderViewModel;
class TextButton;

// The storage folder's path with the button that chooses another folder, in the settings sheet
// and the setup wizard. A chosen folder goes through the window's view model, which reloads its
// list from there; the button is disabled while a capture or a step runs, when the folder must
// not change.
class StorageFolderRow : public QWidget
{
    Q_OBJECT

public:
    // Asks the user for a folder and calls chosen with its path; a cancelled choice calls nothing.
    using Chooser = std::function<void(QWidget *parent, std::function<void(const QString &path)> chosen)>;

    enum class Look {
        // The settings sheet: a plain row, the folder symbol in the secondary style.
        plain,
        // The setup wizard: the filled folder symbol in the accent blue, on a faint rounded panel.
        panel,
    };

    StorageFolderRow(RecorderViewModel &viewModel, Look look, QWidget *parent = nullptr);

    // Tests answer for the user here; a folder dialog unless set.
    void setChooser(Chooser chooser);
    // A directories-only dialog, window-modal on parent, with the chooser message.
    static void chooseWithDialog(QWidget *parent, std::function<void(const QString &path)> chosen);

    // The panel's fill in the given appearance.
    static QColor panelColor(bool dark);

    QString shownPath() const;
    TextButton *changeButton() const { return m_change; }

    void retranslate();

signals:
    // The storage folder is another one now.
    void folderChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose();
    void updateButton();

    RecorderViewModel &m_viewModel;
    Look m_look;
    Chooser m_chooser;
    PlainLabel *m_path;
    TextButton *m_change;
};
