// A connected panel model, started as the program starts it, served on the session bus: what the
// bus benchmarks call into.
#pragma once

#include "bench/BenchSupport.h"
#include "bus/PanelBusService.h"
#include "panel/PanelModel.h"

#include <QString>
#include <memory>

namespace bench {

inline std::unique_ptr<PanelModel> StartServedPanel() {
    auto model = std::make_unique<PanelModel>();
    model->LoadStartSettings(QString());
    model->StartConnected();
    if (!RunUntil([&] { return model->Connection() == ConnectionState::Connected; }))
        return nullptr;
    auto *service = new PanelBusService(*model, model.get()); // owned by the model
    if (!service->Start()) return nullptr;
    return model;
}

} // namespace bench
