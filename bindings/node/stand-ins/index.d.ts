/** The folder of this platform's stand-ins, or null when the package has none for it. */
export declare function folder(platform?: string, arch?: string): string | null;
