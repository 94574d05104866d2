#pragma once

// The card plug-in's view of the live settings record: the slot paths in
// the memory-cards folder, the slot switches and the compression flag.

#include "iop/FileMcd.h"

class AppMcdSettings : public IMcdSettingsProvider
{
public:
	std::string GetMcdFilePath(unsigned slot) const override;
	bool IsMcdEnabled(unsigned slot) const override;
	bool McdCompressNTFS() const override;
};

// The one the application installs as the plug-in's provider.
extern AppMcdSettings appMcdSettings;
