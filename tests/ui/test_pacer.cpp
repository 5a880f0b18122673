// The pacer on a clock of the test's own: it waits until each step is due,
// catches up when a little behind, counts afresh when far behind or when the
// pace changes, and never waits for a step that took no simulated time.

#include "ui/pacer.h"

#include <QTest>

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;

// A wall clock that moves only when told to, or when the pacer waits.
struct FakeClock {
    Pacer::TimePoint now{std::chrono::hours(1000)};
    QList<double> waits; // milliseconds, one entry per step: 0 when not waited

    Pacer pacer{[this] { return now; },
                [this](Pacer::TimePoint due) {
                    waits.back() = Ms(due - now).count();
                    now = due;
                }};

    // `workMs` passes on the wall clock, then a step leaves the simulation's
    // clock at `time`.
    void step(long double time, double workMs = 0)
    {
        now += std::chrono::duration_cast<Pacer::Clock::duration>(Ms(workMs));
        waits << 0;
        pacer.step(time);
    }
};

bool near(const QList<double>& a, const QList<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-6)
            return false;
    return true;
}

QString text(const QList<double>& values)
{
    QStringList s;
    for (double v : values)
        s << QString::number(v);
    return s.join(u' ');
}

} // namespace

class PacerTest : public QObject {
    Q_OBJECT
private slots:
    void waits_data();
    void waits();
    void paceChangeCountsFromTheNextStep();
    void asFastAsPossibleThenAPace();
    void restartDoesNotWaitForTheFirstStep();
    void longStepsWaitADayAtMost();
};

void PacerTest::waits_data()
{
    QTest::addColumn<double>("pace");
    QTest::addColumn<QList<double>>("times");  // the simulation's clock after each step, s
    QTest::addColumn<QList<double>>("work");   // wall time before each step, ms
    QTest::addColumn<QList<double>>("waits");  // expected wait after each step, ms

    // The first step starts the count; each later one waits its simulated
    // time over the pace.
    QTest::newRow("real time") << 1.0 << QList<double>{0.1, 0.2, 0.35} << QList<double>{0, 0, 0}
                               << QList<double>{0, 100, 150};
    QTest::newRow("100x") << 100.0 << QList<double>{1, 2, 3} << QList<double>{0, 0, 0}
                          << QList<double>{0, 10, 10};
    // The work a step takes is part of its wait.
    QTest::newRow("work inside the step") << 10.0 << QList<double>{0, 1, 2}
                                          << QList<double>{0, 30, 30}
                                          << QList<double>{0, 70, 70};
    // A step that took longer than it was owed is made up by the next ones.
    QTest::newRow("a little behind catches up")
        << 10.0 << QList<double>{0, 1, 2, 3, 4} << QList<double>{0, 200, 0, 0, 0}
        << QList<double>{0, 0, 0, 100, 100};
    // Far behind (a dialog held the run), it counts on from there instead of
    // racing through the backlog.
    QTest::newRow("far behind counts afresh")
        << 10.0 << QList<double>{0, 1, 2, 3} << QList<double>{0, 5000, 0, 0}
        << QList<double>{0, 0, 100, 100};
    // Simulated time that does not advance (a width of 0) is never waited for.
    QTest::newRow("no simulated time") << 1.0 << QList<double>{5, 5, 5, 6}
                                       << QList<double>{0, 0, 0, 0}
                                       << QList<double>{0, 0, 0, 1000};
    // A negative speed runs the clock backwards: paced by the time covered.
    QTest::newRow("clock running backwards") << 10.0 << QList<double>{0, -1, -2}
                                             << QList<double>{0, 0, 0}
                                             << QList<double>{0, 100, 100};
    QTest::newRow("as fast as possible") << Pacer::AsFastAsPossible << QList<double>{0, 1, 2}
                                         << QList<double>{0, 0, 0} << QList<double>{0, 0, 0};
}

void PacerTest::waits()
{
    QFETCH(double, pace);
    QFETCH(QList<double>, times);
    QFETCH(QList<double>, work);
    QFETCH(QList<double>, waits);
    FakeClock clock;
    clock.pacer.setPace(pace);
    for (qsizetype i = 0; i < times.size(); ++i)
        clock.step(times[i], work[i]);
    QVERIFY2(near(clock.waits, waits), qPrintable("waited " + text(clock.waits)));
}

void PacerTest::paceChangeCountsFromTheNextStep()
{
    FakeClock clock;
    clock.pacer.setPace(10);
    clock.step(0);
    clock.step(1); // waits 100 ms
    // Changed 40 ms after that step: the next step is due 1 s / 100 later.
    clock.now += 40ms;
    clock.pacer.setPace(100);
    clock.step(2);
    clock.step(3);
    QVERIFY(near(clock.waits, {0, 100, 10, 10}));
    QCOMPARE(clock.pacer.pace(), 100.0);
}

void PacerTest::asFastAsPossibleThenAPace()
{
    FakeClock clock;
    clock.pacer.setPace(Pacer::AsFastAsPossible);
    for (int t = 0; t < 100; ++t)
        clock.step(t);
    // The hundred steps made at once are not owed later.
    clock.pacer.setPace(1);
    clock.step(100);
    clock.step(100.5);
    QCOMPARE(clock.waits.size(), 102);
    QVERIFY(near(clock.waits.mid(98), {0, 0, 1000, 500}));
}

void PacerTest::restartDoesNotWaitForTheFirstStep()
{
    FakeClock clock;
    clock.pacer.setPace(1);
    clock.step(0);
    clock.step(1);
    // Fast mode ran for simulated hours in between.
    clock.pacer.restart();
    clock.step(9000);
    clock.step(9002);
    QVERIFY(near(clock.waits, {0, 1000, 0, 2000}));
}

void PacerTest::longStepsWaitADayAtMost()
{
    FakeClock clock;
    clock.pacer.setPace(1);
    clock.step(0);
    clock.step(1e30L);
    QVERIFY(near(clock.waits, {0, Ms(Pacer::MaxWait).count()}));
}

QTEST_GUILESS_MAIN(PacerTest)
#include "test_pacer.moc"
