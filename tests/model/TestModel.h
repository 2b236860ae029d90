#pragma once
// Installs a one-record model table built from this build's record, with whatever
// changes a test makes, for the lifetime of the object.
#include <functional>

#include "frame/ModelCfg.h"

class ScopedModel {
public:
    explicit ScopedModel(const std::function<void(ModelCfg&)>& change) : mRecord(gModelCfg[0]) {
        change(mRecord);
        SetModelTableForTest({&mRecord, 1});
    }
    ~ScopedModel() { SetModelTableForTest({}); }
    ScopedModel(const ScopedModel&) = delete;
    ScopedModel& operator=(const ScopedModel&) = delete;

private:
    ModelCfg mRecord;
};
