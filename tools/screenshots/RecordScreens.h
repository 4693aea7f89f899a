#pragma once

class QWidget;

// The record screen with a view model of its own, idle, recording (with levels) or idle while a
// transcription runs.
enum class RecordShot { idle, recording, processing };
QWidget *makeRecordScreen(RecordShot shot);
