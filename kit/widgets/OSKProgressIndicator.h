#pragma once

#include <QTimer>
#include <QWidget>

// A countdown drawn as a pie: the white sector is the value's share of the maximum, counter-clockwise
// from twelve o'clock, the rest is grey, and a hand marks the boundary. The animation takes the step
// (intervalValue) off the value every animationDelay seconds and stops at the first value of 0 or less.
//
//     auto *countdown = new OSKProgressIndicator(panel);
//     countdown->setMaxValue(30);
//     countdown->setFloatValue(30);
//     countdown->startAnimation();                // 30, 29, ... 0, one step a second
class OSKProgressIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit OSKProgressIndicator(QWidget *parent = nullptr);

    void setMaxValue(float maxValue);
    float maxValue() const { return _maxValue; }
    void setFloatValue(float value);
    float floatValue() const { return _value; }
    void setIntervalValue(float intervalValue) { _intervalValue = intervalValue; }
    float intervalValue() const { return _intervalValue; }
    void setAnimationDelay(double seconds) { _animationDelay = seconds; }
    double animationDelay() const { return _animationDelay; }

    // Restarts the countdown: the next step comes after animationDelay seconds.
    void startAnimation();
    // One step: the value less the interval; the next step is scheduled while the value stays above 0.
    void animate();
    bool isAnimating() const { return _timerToRefresh.isActive(); }

    // The hand's angle in degrees, counter-clockwise from three o'clock: 90 at 0, 450 at the maximum.
    double handAngle() const;

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer _timerToRefresh;
    float _maxValue = -1.0f;
    float _value = -1.0f;
    float _intervalValue = 1.0f;
    double _animationDelay = 1.0;
};
