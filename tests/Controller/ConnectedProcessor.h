// A controller connected to a real processor, whose shared data it reads.
#pragma once

#include "ControllerFixture.h"

#include "source/DSP/Modulation/ModMatrix.h"
#include "sdk/vst3/memorystream.h"
#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Joins the fixture's controller and a NorvaDSP in one process, so that tests exercise both ends
// of a live connection. The constructor initializes the processor, attaches a manual run loop to
// the controller, then connects the two in both directions; the destructor undoes both connections
// before it terminates the processor. Tests edit by plain value and read back the controller's
// parameters, the shared modulation matrix or the processor's saved bytes.
struct ConnectedProcessor
{
    ConnectedProcessor()
    {
        dsp->initialize(fixture.host->unknown());
        idleLoop = vst3::IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
        fixture.controller->attachEditorRunLoop(idleLoop.get());
        fixture.controller->connect(dsp.get());
        dsp->connect(static_cast<vst3::IConnectionPoint*>(fixture.controller.get()));
    }
    ~ConnectedProcessor()
    {
        dsp->disconnect(static_cast<vst3::IConnectionPoint*>(fixture.controller.get()));
        fixture.controller->disconnect(dsp.get());
        dsp->terminate();
    }

    NorvaController& controller() { return *fixture.controller; }
    // Both pointers are dereferenced unchecked, so the shared data must already be there.
    const ModMatrix& matrix() { return *controller().getDSPSharedData()->modMatrix; }

    // The first destination list position of a parameter of the module (-1 when none).
    int32_t destinationOf(const char* type, int32_t instance)
    {
        const auto& records = matrix().destinationList();
        for (size_t n = 0; n < records.size(); ++n)
            if (std::strcmp(records[n].moduleType, type) == 0 && records[n].moduleInstance == instance)
                return static_cast<int32_t>(n);
        return -1;
    }

    // A whole host gesture, as the editor makes it.
    void edit(ParamID id, double plain)
    {
        vst3::Parameter* parameter = controller().getParameterObject(id);
        // ASSERT_NE returns from this void method, so an unknown id fails the test before a
        // gesture begins.
        ASSERT_NE(parameter, nullptr) << id;
        const double value = parameter->toNormalized(plain);
        controller().beginEdit(id);
        controller().setParamNormalized(id, value);
        controller().performEdit(id, value);
        controller().endEdit(id);
    }

    // The processor's state as a host saves it.
    std::vector<uint8_t> processorState()
    {
        auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
        EXPECT_EQ(dsp->getState(stream.get()), vst3::kResultOk);
        return {stream->bytes().begin(), stream->bytes().end()};
    }

    double plain(ParamID id)
    {
        vst3::Parameter* parameter = controller().getParameterObject(id);
        // An unknown id gives -100 instead of a test failure.
        return parameter ? parameter->toPlain(parameter->getNormalized()) : -100.0;
    }

    // Members are destroyed in reverse order, so the fixture, whose host initialized the
    // processor, goes last.
    ControllerFixture fixture;
    vst3::IPtr<NorvaDSP> dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    vst3::IPtr<testsupport::ManualRunLoop<>> idleLoop;
};
