#include "controller/EqualizerManager.h"
#include "ui/routes/Routes.h"

namespace routes {

void OnChannelPage0(Context& c) { c.em.SelectChannelPage(0); }
void OnChannelPage1(Context& c) { c.em.SelectChannelPage(1); }
void OnPhaseCurveSwitch(Context& c) { c.em.OnPhaseCurveBtn(); }

}  // namespace routes
