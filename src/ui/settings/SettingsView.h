#pragma once

#include "ui/settings/StorageFolderRow.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class APIService;
class LanguageSwitcher;
class PlainLabel;
class QCheckBox;
class RecorderViewModel;
class SegmentedControl;
class SheetHeader;
class SymbolLabel;
class UpdateCard;

// The settings sheet: interface language, the window's storage folder and its size, audio
// source and transcription language, automatic transcription and summary, and the update check.
// Every control writes its setting at once (there is no Save) and shows whatever is stored. A
// new folder goes through the window's view model, so the window's list follows it. The update
// check runs when the sheet opens, on the window's own client.
class SettingsView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize fixedSize{500, 660};

    SettingsView(RecorderViewModel &viewModel, APIService &api, QWidget *parent = nullptr);

    void setFolderChooser(StorageFolderRow::Chooser chooser);

    StorageFolderRow *storageRow() const { return m_storageRow; }
    UpdateCard *updateCard() const { return m_updateCard; }
    LanguageSwitcher *languageSwitcher() const { return m_languageSwitcher; }
    SegmentedControl *audioSourcePicker() const { return m_audioSource; }
    SegmentedControl *transcriptionLanguagePicker() const { return m_transcriptionLanguage; }
    QCheckBox *autoTranscribeToggle() const { return m_autoTranscribe; }
    QCheckBox *autoSummarizeToggle() const { return m_autoSummarize; }
    // The size of the storage folder; empty until it has been measured.
    QString storageUsage() const;

    static QString audioCardTitle();

    void retranslate();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Measures the storage folder off the main thread; a newer measurement wins.
    QCoro::Task<> measureStorage();
    void storageFolderMayHaveChanged();

    RecorderViewModel &m_viewModel;
    SheetHeader *m_header;
    LanguageSwitcher *m_languageSwitcher;
    SymbolLabel *m_languageTitle;
    SymbolLabel *m_storageTitle;
    StorageFolderRow *m_storageRow;
    PlainLabel *m_usageCaption;
    PlainLabel *m_usage;
    SymbolLabel *m_audioTitle;
    PlainLabel *m_audioSourceCaption;
    SegmentedControl *m_audioSource;
    PlainLabel *m_transcriptionCaption;
    SegmentedControl *m_transcriptionLanguage;
    SymbolLabel *m_automationTitle;
    QCheckBox *m_autoTranscribe;
    QCheckBox *m_autoSummarize;
    UpdateCard *m_updateCard;

    bool m_shown = false;
    // The folder of the measurement under way or shown.
    QString m_measuredFolder;
};
