<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="21"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Administración del servidor «Quirolex WWW Search»</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="52"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>La configuración NO es válida<byte value="xd"/><byte value="xd"/>Corríjala antes de guardar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="61"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Servicio: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Se ha guardado la configuración<byte value="xd"/><byte value="xd"/>y se ha reiniciado el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="209"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Guardar la configuración y reiniciar el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="212"/>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="214"/>
        <source>Save the settings without restarting the service</source>
        <translation>Guardar la configuración sin reiniciar el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="228"/>
        <source>Quirolex Server ...</source>
        <translation>Servidor Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="229"/>
        <source>Host</source>
        <translation>Dirección</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="229"/>
        <source>(IP or DNS name)</source>
        <translation>(dirección IP o nombre DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="230"/>
        <source>IP or DNS name</source>
        <translation>Dirección IP o nombre DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="231"/>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="231"/>
        <source>(Default 16001)</source>
        <translation>(16001 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="235"/>
        <source>Web Server ...</source>
        <translation>Servidor web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="236"/>
        <source>Web Server Listening Port</source>
        <translation>Puerto del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="236"/>
        <source>(Default 8181)</source>
        <translation>(8181 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="237"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Carpeta raíz del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="240"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Elegir la carpeta que sirve de raíz web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="279"/>
        <source>Web Search Parameters ...</source>
        <translation>Parámetros de la búsqueda web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>Max Results Returned</source>
        <translation>Máximo de resultados</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>(Default 100)</source>
        <translation>(100 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="281"/>
        <source>Hide LOST resources</source>
        <translation>Ocultar los documentos PERDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="282"/>
        <source>Hide ORDERED resources</source>
        <translation>Ocultar los documentos PEDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="287"/>
        <source>Searchable Collections</source>
        <translation>Colecciones consultadas</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="318"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>NO se han podido crear las carpetas bajo %1<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="349"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido leer la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="418"/>
        <source>Select folder to monitor</source>
        <translation>Elegir carpeta</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="451"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido guardar la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="472"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service was not restarted: it keeps its present settings until it is restarted (&quot;Save and restart&quot;).</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado.<byte value="xd"/><byte value="xd"/>El servicio no se ha reiniciado: conserva su configuración actual hasta que se reinicie («Guardar y reiniciar»).</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="207"/>
        <source>Save and restart</source>
        <translation>Guardar y reiniciar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="407"/>
        <source>not a whole number</source>
        <translation>no es un número entero</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="408"/>
        <source>must be from %1 to %2</source>
        <translation>debe estar entre %1 y %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="259"/>
        <source>none: plain HTTP</source>
        <translation>ninguno: HTTP simple</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="270"/>
        <source>Certificate</source>
        <translation>Certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="271"/>
        <source>Key</source>
        <translation>Clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="270"/>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Elegir el archivo del certificado (PEM, cadena completa)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="44"/>
        <source>not installed</source>
        <translation>no instalado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="44"/>
        <source>stopped</source>
        <translation>detenido</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>starting</source>
        <translation>iniciándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>stopping</source>
        <translation>deteniéndose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="46"/>
        <source>running</source>
        <translation>en marcha</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="46"/>
        <source>resuming</source>
        <translation>reanudándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="47"/>
        <source>pausing</source>
        <translation>pausándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="47"/>
        <source>paused</source>
        <translation>en pausa</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="49"/>
        <source>Quirolex WWW Search: %1</source>
        <translation>Quirolex WWW Search: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="73"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service was NOT restarted: you are not allowed to stop or start it.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It keeps the old settings until it is restarted. Ask someone who may (root) to restart it, or open this window as a member of the quirolex group.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO se ha reiniciado: usted no tiene permiso para detenerlo ni iniciarlo.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Conserva la configuración anterior hasta que se reinicie. Pida a alguien que tenga permiso (root) que lo reinicie, o abra esta ventana como miembro del grupo quirolex.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="80"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service could NOT be stopped, so it still uses the old settings.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Restart it by hand (sudo systemctl restart QX8_WWWservice) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO se pudo detener, así que sigue usando la configuración anterior.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Reinícielo a mano (sudo systemctl restart QX8_WWWservice) y usará la nueva configuración.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="85"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service did NOT start again: the catalogue is off.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Check the web port (another program may use it) and the HTTPS files, then press &quot;Save and restart&quot; again.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO volvió a iniciarse: el catálogo no está disponible.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Compruebe el puerto web (quizá lo usa otro programa) y los archivos HTTPS, y pulse de nuevo «Guardar y reiniciar».</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="271"/>
        <source>Select the private key file (PEM)</source>
        <translation>Elegir el archivo de la clave privada (PEM)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="425"/>
        <source>Select the certificate file</source>
        <translation>Elegir el archivo del certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="432"/>
        <source>Select the key file</source>
        <translation>Elegir el archivo de la clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="64"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado.<byte value="xd"/><byte value="xd"/>El servicio no está instalado en este equipo, así que no se ha reiniciado. Instale el paquete quirolex-www (o inicie QX8_WWW) y usará la nueva configuración.</translation>
    </message>
</context>
</TS>
