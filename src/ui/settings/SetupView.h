#pragma once

#include "ui/kit/Fonts.h"
#include "ui/settings/StorageFolderRow.h"

#include <QDialog>

class LanguageSwitcher;
class PermissionService;
class PlainLabel;
class PrimaryButton;
class ProgressDots;
class QAbstractButton;
class RecorderViewModel;
class StepArea;
class SymbolLabel;

// The first-run wizard: welcome, system audio, storage folder and a closing page, one step at a
// time, with the language switcher on top. Nothing is required: Next works on every step. The
// last button marks setup complete and closes the sheet; the window counts any other close as
// complete too. A folder chosen here goes through the window's view model, like the settings'.
class SetupView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize fixedSize{520, 460};
    static constexpr int stepCount = 4;

    SetupView(RecorderViewModel &viewModel, PermissionService &permissions, QWidget *parent = nullptr);

    int currentStep() const { return m_currentStep; }
    void setFolderChooser(StorageFolderRow::Chooser chooser);

    LanguageSwitcher *languageSwitcher() const { return m_languageSwitcher; }
    ProgressDots *progressDots() const { return m_dots; }
    StepArea *stepArea() const { return m_steps; }
    QAbstractButton *backButton() const;
    PrimaryButton *primaryButton() const { return m_primary; }
    StorageFolderRow *storageRow() const { return m_storageRow; }

    void retranslate();

private:
    QWidget *makeStep(QWidget *picture, PlainLabel *title, PlainLabel *description, TextStyle titleStyle);
    QWidget *welcomeStep();
    QWidget *systemAudioStep();
    QWidget *storageStep();
    QWidget *finalStep();
    void goTo(int step);
    void primaryPressed();
    void showSystemAudio();

    RecorderViewModel &m_viewModel;
    PermissionService &m_permissions;
    int m_currentStep = 0;

    LanguageSwitcher *m_languageSwitcher;
    ProgressDots *m_dots;
    StepArea *m_steps;
    QAbstractButton *m_back;
    PrimaryButton *m_primary;

    PlainLabel *m_welcomeTitle = nullptr;
    PlainLabel *m_welcomeSubtitle = nullptr;
    PlainLabel *m_audioTitle = nullptr;
    PlainLabel *m_audioDescription = nullptr;
    SymbolLabel *m_audioBadge = nullptr;
    QWidget *m_audioRequest = nullptr;
    PrimaryButton *m_checkAgain = nullptr;
    PlainLabel *m_audioHint = nullptr;
    PlainLabel *m_storageTitle = nullptr;
    PlainLabel *m_storageDescription = nullptr;
    StorageFolderRow *m_storageRow = nullptr;
    PlainLabel *m_finalTitle = nullptr;
    PlainLabel *m_finalDescription = nullptr;
    QList<SymbolLabel *> m_features;
};
