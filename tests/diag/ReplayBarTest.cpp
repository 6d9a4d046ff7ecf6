// The replay bar forwards what the user chooses and shows where the replay stands.
#include "diag/widgets/ReplayBar.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(ReplayBarTest, ForwardsChoicesAndShowsThePosition)
{
    TReplayBar bar;
    bar.setFileName(QStringLiteral("cliente.r47s"));
    // A recording from 0 to 125000 ms, which the time label shows as a total of 02:05.
    bar.setRecording(0, 125000);
    std::vector<double> speeds;
    std::vector<qint64> seeks;
    int plays = 0;
    QObject::connect(&bar, &TReplayBar::speedChosen, [&](double s) { speeds.push_back(s); });
    QObject::connect(&bar, &TReplayBar::seekRequested, [&](qint64 ms) { seeks.push_back(ms); });
    QObject::connect(&bar, &TReplayBar::playPauseClicked, [&] { ++plays; });

    auto* speed = bar.findChild<QComboBox*>(QStringLiteral("ReplaySpeed"));
    ASSERT_EQ(speed->count(), static_cast<int>(TReplayBar::speeds().size()));
    EXPECT_EQ(speed->itemText(speed->count() - 1), QStringLiteral("máx"));
    // Emitting activated stands for a user's choice. Index 4 must forward speed 100, and the last
    // entry, "máx", forwards 0.
    emit speed->activated(4);
    emit speed->activated(speed->count() - 1);
    EXPECT_EQ(speeds, (std::vector<double>{100, 0}));

    bar.findChild<QToolButton*>(QStringLiteral("ReplayPlay"))->click();
    EXPECT_EQ(plays, 1);

    // 65000 ms is shown as 01:05 and moves the slider to the same value.
    bar.setPosition(65000);
    EXPECT_TRUE(bar.findChild<QLabel*>(QStringLiteral("ReplayTime"))->text().startsWith(QStringLiteral("01:05 / 02:05")));
    auto* slider = bar.findChild<QSlider*>(QStringLiteral("ReplayPosition"));
    EXPECT_EQ(slider->value(), 65000);
    // The slider's own action, not setPosition, must lead to exactly one seekRequested, one page
    // step back from 65000.
    slider->triggerAction(QAbstractSlider::SliderPageStepSub); // a click beside the handle
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], 65000 - slider->pageStep());
    // The title stays "Reprodução" in bold after the choices and seeks above.
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("ReplayTitle"))->text(), QStringLiteral("<b>Reprodução</b>"));
}
