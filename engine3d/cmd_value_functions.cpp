// The number functions 3D programs use for smooth movement. Each is [result][three floats] but
// WRAPVALUE ([result][angle]); angles are degrees. Every value is accepted: a speed of 0 gives a
// result that is not finite (CURVEVALUE), or 0 (CURVEANGLE, whose result goes through WrapAngle).
#include <cmath>

#include "engine3d/engine3d_commands.h"
#include "engine3d/maths/angles.h"
#include "resources/command_ids.h"
#include "runtime/command_fusion.h"
#include "runtime/interpreter.h"
#include "runtime/number_rules.h"

namespace qm {
namespace {

using maths::DegreesToRadians;
using maths::WrapAngle;

double CurveValue(double destination, double current, double speed) {
  return current + (destination - current) / speed;
}

double NewXValue(double x, double angle, double step) { return x + std::sin(DegreesToRadians(angle)) * step; }
double NewZValue(double z, double angle, double step) { return z + std::cos(DegreesToRadians(angle)) * step; }
double NewYValue(double y, double angle, double step) { return y - std::sin(DegreesToRadians(angle)) * step; }

// The way round the circle that is at most 180 degrees, a 1 / speed part of it taken.
double CurveAngle(double destination, double current, double speed) {
  const double a = WrapAngle(NearestSingle(destination)), b = WrapAngle(NearestSingle(current));
  double d = a - b;
  if (d < -180) d = a + 360 - b;
  if (d > 180) d = a - (b + 360);
  return WrapAngle(NearestSingle(b + d / speed));
}

template <double (*function)(double, double, double)>
Pc ThreeFloatFunction(Pc at) {
  Operands in(at);
  float& result = in.Float();
  const double first = in.Float();
  const double second = in.Float();
  const double third = in.Float();
  result = NearestSingle(function(first, second, third));
  return in.Next();
}

Pc CmdCurveValue(Pc at) { return ThreeFloatFunction<CurveValue>(at); }
Pc CmdNewXValue(Pc at) { return ThreeFloatFunction<NewXValue>(at); }
Pc CmdNewZValue(Pc at) { return ThreeFloatFunction<NewZValue>(at); }
Pc CmdNewYValue(Pc at) { return ThreeFloatFunction<NewYValue>(at); }
Pc CmdCurveAngle(Pc at) { return ThreeFloatFunction<CurveAngle>(at); }

Pc CmdWrapValue(Pc at) {
  Operands in(at);
  float& result = in.Float();
  result = WrapAngle(in.Float());
  return in.Next();
}

constexpr CommandRegistration kValueFunctionCommands[] = {
    {kCmdCurvevalue, CmdCurveValue}, {kCmdWrapvalue, CmdWrapValue}, {kCmdNewxvalue, CmdNewXValue},
    {kCmdNewzvalue, CmdNewZValue},   {kCmdNewyvalue, CmdNewYValue}, {kCmdCurveangle, CmdCurveAngle},
};

constexpr auto kValueFunctionThreading = ThreadedForms<kValueFunctionCommands>();

}  // namespace

constinit const CommandFamily kValueFunctionFamily{
    kValueFunctionCommands, {}, {}, {}, kValueFunctionThreading};

}  // namespace qm
