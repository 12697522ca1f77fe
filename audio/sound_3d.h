// The sound engine's 3D and reverb interface: the listener, the world factors, each sample's 3D
// distance range, the once-a-frame 3D update, the EAX reverb environment and each channel's
// reverb mix. Each function checks the engine state and its arguments, then passes the values to
// the software 3D (software_3d.h) and to the output driver's 3D and EAX operations. The channel
// 3D attributes are set and read with SetChannel3DAttributes / GetChannel3DAttributes (channel.h).
#pragma once
#include <cstdint>

#include "audio/channel.h"
#include "audio/output_driver.h"
#include "audio/sample.h"

namespace qm::audio {

// When initialised: every software channel's 3D values, then the driver's commit, then a yield.
void Update3DChannels();
// When initialised (nothing, no error, before): the software listener, then the driver's.
void Set3DListenerAttributes(const Vector3* position, const Vector3* velocity, const Vector3& forward,
                             const Vector3& up);
void Get3DListenerAttributes(Vector3* position, Vector3* velocity, Vector3* forward, Vector3* up);
void SetDopplerFactor(float factor);
// Units per metre; a value below 0.0001 becomes 0.0001.
void SetDistanceFactor(float unitsPerMetre);
void SetRolloffFactor(float factor);

// Error 2 before initialisation; error 14 for a null sample, a negative bound or maximum < minimum.
bool SetSample3DMinMaxDistance(SampleRecord* sample, float minimum, float maximum);

// The EAX 1.0 listener reverb and the EAX 2.0 listener, through the driver (error 2 before
// initialisation; the driver's own errors after).
bool SetReverbEnvironment(int32_t environment, float volume, float decayTime, float damping);
bool GetReverbEnvironment(int32_t* environment, float* volume, float* decayTime, float* damping);
bool SetEax2ListenerProperties(const Eax2ListenerValues& values);
bool GetEax2ListenerProperties(Eax2ListenerValues* values);

// A channel's reverb mix (-3: every channel); a mix above 1.0 becomes 1.0. True when every
// addressed channel took it.
bool SetChannelReverbMix(int channel, float mix);
// Error 14 for a handle that does not resolve or a null out.
bool GetChannelReverbMix(int channel, float* mix);

}  // namespace qm::audio
