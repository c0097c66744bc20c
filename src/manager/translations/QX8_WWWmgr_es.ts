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
        <location filename="../QXwwwMGR_main.cpp" line="44"/>
        <source>Stopped</source>
        <translation>Detenido</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="44"/>
        <source>Starting</source>
        <translation>Iniciándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>Stopping</source>
        <translation>Deteniéndose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>Running</source>
        <translation>En marcha</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="46"/>
        <source>Resuming</source>
        <translation>Reanudándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="46"/>
        <source>Pausing</source>
        <translation>Pausándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="47"/>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="47"/>
        <source>Not Installed</source>
        <translation>No instalado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="51"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; : %1</source>
        <translation>Servidor «Quirolex WWW Search»: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="54"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>La configuración NO es válida<byte value="xd"/><byte value="xd"/>Corríjala antes de guardar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="63"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Servicio: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Se ha guardado la configuración<byte value="xd"/><byte value="xd"/>y se ha reiniciado el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="211"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Guardar la configuración y reiniciar el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="223"/>
        <source>Quirolex Server ...</source>
        <translation>Servidor Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="224"/>
        <source>Host</source>
        <translation>Dirección</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="224"/>
        <source>(IP or DNS name)</source>
        <translation>(dirección IP o nombre DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="225"/>
        <source>IP or DNS name</source>
        <translation>Dirección IP o nombre DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="226"/>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="226"/>
        <source>(Default 16001)</source>
        <translation>(16001 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="230"/>
        <source>Web Server ...</source>
        <translation>Servidor web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="231"/>
        <source>Web Server Listening Port</source>
        <translation>Puerto del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="231"/>
        <source>(Default 8181)</source>
        <translation>(8181 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="232"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Carpeta raíz del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="235"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Elegir la carpeta que sirve de raíz web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="274"/>
        <source>Web Search Parameters ...</source>
        <translation>Parámetros de la búsqueda web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="275"/>
        <source>Max Results Returned</source>
        <translation>Máximo de resultados</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="275"/>
        <source>(Default 100)</source>
        <translation>(100 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="276"/>
        <source>Hide LOST resources</source>
        <translation>Ocultar los documentos PERDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="277"/>
        <source>Hide ORDERED resources</source>
        <translation>Ocultar los documentos PEDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="282"/>
        <source>Searchable Collections</source>
        <translation>Colecciones consultadas</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="312"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>NO se han podido crear las carpetas bajo %1<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="339"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido leer la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="408"/>
        <source>Select folder to monitor</source>
        <translation>Elegir carpeta</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="441"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido guardar la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="209"/>
        <source>Save and restart</source>
        <translation>Guardar y reiniciar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="397"/>
        <source>not a whole number</source>
        <translation>no es un número entero</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="398"/>
        <source>must be from %1 to %2</source>
        <translation>debe estar entre %1 y %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="254"/>
        <source>none: plain HTTP</source>
        <translation>ninguno: HTTP simple</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="265"/>
        <source>Certificate</source>
        <translation>Certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="266"/>
        <source>Key</source>
        <translation>Clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="265"/>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Elegir el archivo del certificado (PEM, cadena completa)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="75"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service was NOT restarted: you are not allowed to stop or start it.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It keeps the old settings until it is restarted. Ask someone who may (root) to restart it, or open this window as a member of the quirolex group.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO se ha reiniciado: usted no tiene permiso para detenerlo ni iniciarlo.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Conserva la configuración anterior hasta que se reinicie. Pida a alguien que tenga permiso (root) que lo reinicie, o abra esta ventana como miembro del grupo quirolex.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="82"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service could NOT be stopped, so it still uses the old settings.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Restart it by hand (sudo systemctl restart QX8_WWWservice) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO se pudo detener, así que sigue usando la configuración anterior.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Reinícielo a mano (sudo systemctl restart QX8_WWWservice) y usará la nueva configuración.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="87"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service did NOT start again: the catalogue is off.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Check the web port (another program may use it) and the HTTPS files, then press &quot;Save and restart&quot; again.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO volvió a iniciarse: el catálogo no está disponible.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Compruebe el puerto web (quizá lo usa otro programa) y los archivos HTTPS, y pulse de nuevo «Guardar y reiniciar».</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="266"/>
        <source>Select the private key file (PEM)</source>
        <translation>Elegir el archivo de la clave privada (PEM)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="415"/>
        <source>Select the certificate file</source>
        <translation>Elegir el archivo del certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="422"/>
        <source>Select the key file</source>
        <translation>Elegir el archivo de la clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="66"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado.<byte value="xd"/><byte value="xd"/>El servicio no está instalado en este equipo, así que no se ha reiniciado. Instale el paquete quirolex-www (o inicie QX8_WWW) y usará la nueva configuración.</translation>
    </message>
</context>
</TS>
