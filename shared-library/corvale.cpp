// The plug-in's code lives in the component libraries; the exported entry points come from
// corvale-capi, pulled in whole so its symbols survive the link.
