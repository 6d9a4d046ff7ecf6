#pragma once
// The bar of a replay, above the panel: says clearly that the window shows a
// recording ("Reprodução", the file, the recording's time), and forwards
// play/pause, speed and position to whoever drives the replay.
#include <QToolBar>

#include <vector>

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

class TReplayBar : public QToolBar {
    Q_OBJECT
public:
    explicit TReplayBar(QWidget* parent = nullptr);

    // The speeds offered, in the order of the box; 0 is "as fast as possible".
    static const std::vector<double>& speeds();

    void setFileName(const QString& name);
    // The recording's start (shown as the time of day it was recorded) and length.
    void setRecording(qint64 startMs, qint64 durationMs);
    void setPosition(qint64 positionMs);
    void setPlaying(bool playing);
    void setSpeed(double speed);
    // Where the file's reading stopped, in a few words, and in full (its tooltip); or empty.
    void setNotice(const QString& text, const QString& detail);

signals:
    void playPauseClicked();
    void speedChosen(double speed);
    void seekRequested(qint64 positionMs);

private:
    static QString clock(qint64 ms);

    QLabel* m_title;
    QToolButton* m_play;
    QComboBox* m_speed;
    QSlider* m_slider;
    QLabel* m_time;
    QLabel* m_file;
    QLabel* m_notice;
    qint64 m_startMs = 0;
    qint64 m_duration = 0;
};
