// Placeholder for the estimation commands until the estimation is built: the buttons do nothing.
#include "window/Unit1.h"

void TForm1::Button_Estim_aClick(platform::TObject*) {}
void TForm1::Button_Estim_bClick(platform::TObject*) {}

void contract_model(box&) {}
void estim_sivia() {}
void estim_montecarlo() {}
void draw_model(Repere&, double, double) {}
