/*
 * Builds the replay toolbar: a title, a play/pause button, a speed box, a position slider, the
 * time, the file name and a red notice. Apart from the recording's start and length, the bar keeps
 * no replay state. The driver pushes position, playing and speed in through the setters, and the
 * bar only emits playPauseClicked, speedChosen and seekRequested back. Positions are milliseconds
 * from the recording's start, and the slider counts in the same units.
 */
#include "diag/widgets/ReplayBar.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <climits>

const std::vector<double>& TReplayBar::speeds()
{
    // The box's items are added in this order, so an index of the box is an index of this list.
    // The 0 entry becomes "máx".
    static const std::vector<double> list{1, 2, 5, 10, 100, 0};
    return list;
}

TReplayBar::TReplayBar(QWidget* parent) : QToolBar(QStringLiteral("Reprodução"), parent)
{
    setObjectName(QStringLiteral("ReplayBar"));
    setMovable(false);
    setFloatable(false);

    m_title = new QLabel(QStringLiteral("<b>Reprodução</b>"), this);
    m_title->setObjectName(QStringLiteral("ReplayTitle"));
    m_title->setContentsMargins(6, 0, 6, 0);
    addWidget(m_title);

    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("ReplayPlay"));
    addWidget(m_play);
    // Gives the button the paused text and icon before anything has played.
    setPlaying(false);
    connect(m_play, &QToolButton::clicked, this, &TReplayBar::playPauseClicked);

    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("ReplaySpeed"));
    m_speed->setToolTip(QStringLiteral("Velocidade da reprodução"));
    for (const double s : speeds())
        m_speed->addItem(s > 0 ? QStringLiteral("%1×").arg(s) : QStringLiteral("máx"));
    addWidget(m_speed);
    connect(m_speed, &QComboBox::activated, this, [this](int index) {
        // activated fires only on a choice made by the user, unlike currentIndexChanged, so a
        // setSpeed() from the driver emits nothing back.
        emit speedChosen(speeds().at(static_cast<std::size_t>(index)));
    });

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("ReplayPosition"));
    m_slider->setMinimumWidth(120);
    addWidget(m_slider);
    // A drag emits only once, when the handle is released, with its final value.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { emit seekRequested(m_slider->value()); });
    // actionTriggered comes before the value is updated, so the position the action moves to is
    // read from sliderPosition().
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks beside the handle and the keys; a drag is taken when it ends.
        if (action != QAbstractSlider::SliderMove)
            emit seekRequested(m_slider->sliderPosition());
    });

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("ReplayTime"));
    m_time->setContentsMargins(6, 0, 6, 0);
    addWidget(m_time);

    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("ReplayFile"));
    addWidget(m_file);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("ReplayNotice"));
    m_notice->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    m_notice->setContentsMargins(6, 0, 6, 0);
    m_notice->setWordWrap(false);
    addWidget(m_notice);
    // Before any recording is set, this shows 00:00 / 00:00 with the slider at its start.
    setPosition(0);
}

QString TReplayBar::clock(qint64 ms)
{
    // Time is counted in whole seconds, rounded down. For example, 3 725 400 ms is 3725 s and
    // shows as 1:02:05, and 65 000 ms shows as 01:05.
    const qint64 s = ms / 1000;
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'))
                     : QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

void TReplayBar::setFileName(const QString& name)
{
    m_file->setText(name);
    m_file->setToolTip(name);
}

void TReplayBar::setRecording(qint64 startMs, qint64 durationMs)
{
    m_startMs = startMs;
    m_duration = durationMs;
    // The slider holds an int, so for a recording longer than INT_MAX ms (about 24.8 days) the
    // slider ends there.
    m_slider->setRange(0, static_cast<int>(std::min<qint64>(durationMs, INT_MAX)));
    // A page step is a twentieth of the length, kept between 1 s and 1 min. A 10-minute recording
    // gives 30 s, a 10-second one the 1 s floor, and two hours the 1 min cap.
    m_slider->setPageStep(static_cast<int>(std::clamp<qint64>(durationMs / 20, 1000, 60000)));
    m_slider->setSingleStep(1000);
    setPosition(0);
}

void TReplayBar::setPosition(qint64 positionMs)
{
    // The slider is left alone while the user holds the handle, so playback does not pull it from
    // under the drag; the time label still follows playback.
    if (!m_slider->isSliderDown())
        m_slider->setValue(static_cast<int>(std::min<qint64>(positionMs, INT_MAX)));
    // A start of 0 or less shows no date, which leaves the parentheses empty.
    const QString recorded = m_startMs > 0
                                 ? QDateTime::fromMSecsSinceEpoch(m_startMs + positionMs)
                                       .toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
                                 : QString();
    m_time->setText(QStringLiteral("%1 / %2  (%3)").arg(clock(positionMs), clock(m_duration), recorded));
}

void TReplayBar::setPlaying(bool playing)
{
    m_play->setText(playing ? QStringLiteral("Pausar") : QStringLiteral("Reproduzir"));
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_play->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TReplayBar::setSpeed(double speed)
{
    const auto& list = speeds();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == speed)
            m_speed->setCurrentIndex(static_cast<int>(i));
}

void TReplayBar::setNotice(const QString& text, const QString& detail)
{
    m_notice->setText(text);
    // An empty text and detail clear the notice.
    m_notice->setToolTip(detail);
}
